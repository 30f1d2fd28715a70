#!/usr/bin/env bash
# Runs one test in isolation: a private HOME, XDG folders and TMPDIR, and only
# inside a network namespace that holds nothing but loopback, so no test can
# reach the machine's real interfaces.
set -euo pipefail
if awk 'NR>2 {sub(":", "", $1); if ($1 != "lo") found=1} END {exit !found}' /proc/net/dev; then
    echo "test-env: refusing to run outside a private network namespace (found: $(awk 'NR>2 {printf "%s ", $1}' /proc/net/dev))" >&2
    exit 1
fi
# Each test in a network namespace of its own: the program ends its screen
# servers by name among the processes of its user in its network namespace, so
# a test that starts the program must not reach another test's servers.
if [ -z "${QUORVEL_TEST_OWN_NETNS:-}" ] && [ "$(id -u)" -eq 0 ]; then
    export QUORVEL_TEST_OWN_NETNS=1
    exec unshare --net -- bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
sandbox=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-test.XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/home" "$sandbox/data" "$sandbox/config" "$sandbox/cache" "$sandbox/tmp" "$sandbox/runtime"
chmod 700 "$sandbox/runtime"
export HOME="$sandbox/home" XDG_DATA_HOME="$sandbox/data" XDG_CONFIG_HOME="$sandbox/config" \
       XDG_CACHE_HOME="$sandbox/cache" XDG_RUNTIME_DIR="$sandbox/runtime" TMPDIR="$sandbox/tmp"
unset DBUS_SESSION_BUS_ADDRESS
"$@"

#!/usr/bin/env bash
# Installs what is needed, builds and starts Quorvel. Without a display it runs
# under Xvfb inside a private network namespace, so it never touches a real network.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
if [ -n "${DISPLAY:-}" ]; then
    exec build/bin/quorvel "$@"
fi
sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
exec $sudo unshare --net -- bash -c 'ip link set lo up; exec scripts/with-xvfb.sh build/bin/quorvel "$@"' quorvel "$@"

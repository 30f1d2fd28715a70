#!/usr/bin/env bash
# Installs what is needed, builds the normal and the ASan+UBSan configurations
# and runs every test through CTest inside a private network namespace; the
# end-to-end projection suite (tst_e2e, tests/e2e/) builds its hosts in there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

scripts/build.sh build
scripts/build.sh build-asan -DQUORVEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -- sanitize_tests

# Tests only ever see loopback (and the namespaces they build themselves).
sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo unshare --net --mount -- bash -c '
    set -e
    ip link set lo up
    # two-host tests name their namespaces here; they vanish with this mount namespace
    mkdir -p /run/netns && mount -t tmpfs tmpfs /run/netns
    status=0
    ctest --test-dir build --output-on-failure -j '"$jobs"' || status=1
    ctest --test-dir build-asan --output-on-failure -j '"$jobs"' || status=1
    exit $status
'

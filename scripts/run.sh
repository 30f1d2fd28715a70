#!/usr/bin/env bash
# Installs what is needed, builds and starts Quorvel on this display. Without a
# display it runs the two-host demo instead (scripts/demo.sh), inside network
# namespaces of its own, so it never touches a real network.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
if [ -n "${DISPLAY:-}" ]; then
    exec build/bin/quorvel "$@"
fi
exec scripts/demo.sh build

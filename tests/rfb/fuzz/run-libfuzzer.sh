#!/usr/bin/env bash
# Builds the RFB fuzz targets with clang's libFuzzer and runs each on its seed
# corpus for a bounded time: tests/rfb/fuzz/run-libfuzzer.sh [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds=${1:-60}
dir=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DQUORVEL_SANITIZE=ON -DQUORVEL_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target fuzz_server_messages fuzz_handshake fuzz_zrle_tile
for target in server-messages handshake zrle-tile; do
    work=$(mktemp -d)
    cp tests/data/rfb/corpus/$target/* "$work"/
    "$dir/tests/bin/fuzz_${target//-/_}" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
        -dict=tests/rfb/fuzz/rfb.dict "$work"
    rm -rf "$work"
done

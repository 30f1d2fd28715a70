#!/usr/bin/env bash
# Frame rate of a projection through the program's two relays against the same
# RFB client connected straight to the sender's screen server.
#
# Host a (sender): Xvfb with a full-screen pattern that changes every frame,
# the screen server (qvmacsvr), and a sender-side relay. Host b (receiver): a
# receiver-side relay and the project's RFB client (rfbsnap) on its loopback
# port, exactly where the viewer connects. Both clients ask for the viewer's
# encodings and count complete framebuffer updates.
#
#   tools/fpsbench/fpsbench.sh [build-dir] [updates]
#
# Prints "direct fps=", "relayed fps=" and "ratio=" (relayed / direct; the goal
# is at least 0.9). Runs in network namespaces of its own, never on the
# machine's network.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
updates=${2:-300}

if awk 'NR>2 {sub(":", "", $1); if ($1 != "lo") found=1} END {exit !found}' /proc/net/dev; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
    exec $sudo unshare --net --mount -- "$0" "$build" "$updates"
fi

export E2E_APP="$build/bin"
# shellcheck source=../../tests/e2e/lib.sh
source "$repo/tests/e2e/lib.sh"
e2e_require_isolation
trap e2e_cleanup EXIT

e2e_network a b
e2e_host_prepare a bench-a false
e2e_start_display a
bin="$E2E_WORK/a/app"

bg_on_host a "$bin/e2etool" pattern
bg_on_host a "$bin/qvmacsvr"
wait_until 15 in_ns a bash -c 'exec 3<>/dev/tcp/127.0.0.1/5999' 2>/dev/null || { echo "fpsbench: no screen server" >&2; exit 1; }
sleep 1

# The viewer asks for these; FPSBENCH_ENCODINGS narrows them for a client without a decoder.
encodings=(--encodings "${FPSBENCH_ENCODINGS:-tight copyrect hextile zlib raw}" --compress 6 --quality 6)

rate()
{
    # "WxH encodings=... bytes=N ms=T" -> updates per second
    sed -n 's/.* ms=\([0-9]*\).*/\1/p' | awk -v n="$updates" '{ if ($1 > 0) printf "%.1f", n * 1000 / $1 }'
}

direct=$(in_ns a "$bin/rfbsnap" "${encodings[@]}" --updates "$updates" --timeout 120 127.0.0.1:5999 "$E2E_WORK/direct.png" | rate)

bg_on_host b "$bin/relayhost" receiver
sleep 0.5
# The stream stands (and the screen server's greeting waits in the receiver's
# relay) before the client connects, so both runs time the same work.
bg_on_host a "$bin/relayhost" sender "${HOST_ADDR[b]}" 0
wait_until 10 bash -c "[ -n \"\$(ip netns exec $(ns b) ss -Htn state established '( sport = :14132 )')\" ]"
sleep 0.5
relayed=$(in_ns b "$bin/rfbsnap" "${encodings[@]}" --updates "$updates" --timeout 120 127.0.0.1:14131 "$E2E_WORK/relayed.png" | rate)

echo "updates=$updates"
echo "direct fps=$direct"
echo "relayed fps=$relayed"
awk -v a="$relayed" -v b="$direct" 'BEGIN { if (b > 0) printf "ratio=%.3f\n", a / b; else print "ratio=nan" }'

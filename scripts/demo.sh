#!/usr/bin/env bash
# A projection between two hosts, on this machine alone: host a (Alpha, the
# sender) and host b (Bravo, the receiver) each run the program on a display of
# their own, in network namespaces of their own joined by a private link. Alpha
# starts a projection from Bravo's card, screenshots of both displays go to
# out/demo/ (sender.png, receiver.png), then Alpha stops it from the card.
#   scripts/demo.sh [build-dir]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)

# Never on the machine's own network: start over inside a namespace of our own.
if awk 'NR>2 {sub(":", "", $1); if ($1 != "lo") found=1} END {exit !found}' /proc/net/dev; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
    exec $sudo unshare --net --mount -- "$0" "$build"
fi

export E2E_APP="$build/bin"
# shellcheck source=../tests/e2e/lib.sh
source "$repo/tests/e2e/lib.sh"
e2e_require_isolation
trap e2e_cleanup EXIT
out="$repo/out/demo"
mkdir -p "$out"

e2e_network a b
e2e_host a Alpha false
e2e_host b Bravo true

shots="$E2E_WORK/shots"; mkdir -p "$shots"
start_button() { shot a "$shots/a.png" && find_colour "$shots/a.png" 8DCB6D 14 | awk 'NF >= 3 {print $1, $2}' | grep .; }
stop_button() { shot a "$shots/a.png" && find_colour "$shots/a.png" DB9F41 14 | awk 'NF >= 3 {print $1, $2}' | grep .; }
same_screen()
{
    shot a "$shots/s.png" && shot b "$shots/r.png" || return 1
    psnr "$shots/s.png" "$shots/r.png" | awk -F= '{ exit !($2 >= 25) }'
}

e2e_log "waiting for Bravo's card on Alpha"
wait_until 30 start_button >/dev/null || { e2e_log "no receiver card appeared"; exit 1; }
# shellcheck disable=SC2046
click a $(start_button)
e2e_log "projection requested; waiting for Bravo to show Alpha's screen"
wait_until 30 stop_button >/dev/null && wait_until 30 same_screen || { e2e_log "the projection did not start"; exit 1; }
# Once the viewer's title bar has slid away the picture is the sender's alone.
sleep 6
shot a "$out/sender.png"
shot b "$out/receiver.png"
e2e_log "$(psnr "$out/sender.png" "$out/receiver.png") between the two screens"

# shellcheck disable=SC2046
click a $(stop_button)
e2e_log "stop clicked"
wait_until 20 start_button >/dev/null || { e2e_log "the projection did not stop"; exit 1; }
e2e_log "projection stopped; screenshots in $out"

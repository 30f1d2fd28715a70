#!/usr/bin/env bash
# How two programs on a LAN bear a flood of forged datagrams from a third host.
#
# Hosts a (Alpha) and b (Bravo) run the program, each on its own display, on
# its sender page and discoverable, so that each page shows the other's card. Host c
# sends COUNT datagrams at RATE a second to the subnet broadcast address, half
# of them under ids never used before (floodhost flood). Host d probes both
# programs every 400 ms throughout and notes when each answers: the longest
# time between two answers bounds the longest stall of that program's event
# loop (a probe that waited in a stalled loop is answered late; one dropped
# from a full receive buffer leaves a gap too). After the flood the script
# looks at both pages once a second until each shows one card again.
#
#   tools/floodbench/floodbench.sh [app-dir] [count] [rate]
#
# app-dir defaults to build/bin; floodhost is taken from build/bin unless
# FLOODHOST names it. Prints, per program, "longest_gap_ms=" and, for both,
# "clean_after_s=" (or "clean_after_s=none" after the 120 s limit). The goal
# is no gap over 1 s and both pages clean within 15 s. Runs in network
# namespaces of its own, never on the machine's network, and every part of it
# ends by itself.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
app=$(cd "${1:-$repo/build/bin}" && pwd)
count=${2:-100000}
rate=${3:-5000}
floodhost=${FLOODHOST:-$repo/build/bin/floodhost}
clean_limit_s=120

if awk 'NR>2 {sub(":", "", $1); if ($1 != "lo") found=1} END {exit !found}' /proc/net/dev; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
    exec $sudo env FLOODHOST="$floodhost" unshare --net --mount -- "$0" "$app" "$count" "$rate"
fi

export E2E_APP="$app"
export E2E_TOOL="${E2E_TOOL:-$(dirname "$floodhost")/e2etool}"
# shellcheck source=../../tests/e2e/lib.sh
source "$repo/tests/e2e/lib.sh"
e2e_require_isolation
trap e2e_cleanup EXIT

e2e_network a b c d
# Both start on the sender page, and discoverable until their settings change.
e2e_host a Alpha false
e2e_host b Bravo false
shots="$E2E_WORK/shots"
mkdir -p "$shots"

# The page lists one card: the start buttons found span no more than one card.
GREEN=8DCB6D
one_card()
{
    shot "$1" "$shots/$1.png" 2>/dev/null || return 1
    find_colour "$shots/$1.png" "$GREEN" 14 | awk 'NF == 5 && $4 < 400 { ok = 1 } END { exit !ok }'
}
both_clean() { one_card a && one_card b; }

wait_until 60 both_clean || { echo "floodbench: the two programs did not find each other" >&2; exit 1; }
e2e_log "Alpha and Bravo list each other"

stop="$E2E_WORK/probe.stop"
probe_limit=$((2 * count / rate + clean_limit_s + 60))
in_ns d "$floodhost" probe "$stop" "$probe_limit" 400 "${HOST_ADDR[a]}" "${HOST_ADDR[b]}" >"$E2E_WORK/probe.out" &
prober=$!
sleep 3

e2e_log "flooding: $count datagrams at $rate/s"
in_ns c timeout $((2 * count / rate + 20)) "$floodhost" flood "$count" "$rate" "${E2E_NET}.255"
flood_end=$SECONDS

clean="none"
while ((SECONDS - flood_end < clean_limit_s)); do
    if both_clean; then clean=$((SECONDS - flood_end)); break; fi
    sleep 1
done
e2e_log "pages clean after ${clean} s"

# A few seconds more of probing, then the prober's figures.
sleep 3
touch "$stop"
wait "$prober" || true
awk -v a="${HOST_ADDR[a]}" -v b="${HOST_ADDR[b]}" '
    $1 == "probe" { name = ($2 == a) ? "Alpha" : ($2 == b) ? "Bravo" : $2; sub(/^probe [^ ]* /, ""); print name, $0 }
' "$E2E_WORK/probe.out"
echo "clean_after_s=$clean"
for h in a b; do
    kill -0 "$(program_pid "$h")" 2>/dev/null || echo "floodbench: ${h} is no longer running" >&2
done

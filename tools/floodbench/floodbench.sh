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
#   tools/floodbench/floodbench.sh --record [app-dir] [seconds] [rate]
#   tools/floodbench/floodbench.sh --spray [app-dir] [seconds] [rate]
#   tools/floodbench/floodbench.sh --congest [app-dir] [seconds] [pairs] [link-rate]
#   tools/floodbench/floodbench.sh --move [app-dir]
#
# app-dir defaults to build/bin; floodhost is taken from build/bin unless
# FLOODHOST names it. Prints, per program, "longest_gap_ms=" and, for both,
# "clean_after_s=" (or "clean_after_s=none" after the 120 s limit). The goal
# is no gap over 1 s and both pages clean within 15 s. Runs in network
# namespaces of its own, never on the machine's network, and every part of it
# ends by itself.
#
# --record: a listed device that repeats its own record, no forgery. Alpha
# projects to Bravo; host c is a device of its own (floodhost record) that
# Alpha lists, and then sends Alpha its unchanged record at RATE (20,000) a
# second for SECONDS (30). Host d probes both programs throughout. The
# projection's frame rate (fpscontent: small blocks painted on Alpha, the
# counter read back off Bravo's screen) is measured for SECONDS before the
# flood as the reference and again during it. Prints the probe lines,
# "fps_before=", "fps_during=" and "fps_ratio=". The goal is no gap over 1 s
# and a ratio of at least 0.9.
#
# --spray: answers aimed at others. Alpha is probed at RATE (2,000) a second
# for SECONDS (15), each probe from the next of 4,000 forged source addresses
# on a /16 link (more than the per-source table holds), ten of every 2,000 from
# one victim address (e2etool spray, at the far end of a point-to-point
# device, so that the answers come back to it). Prints "probes= answers= most_per_3s= victim_most_per_3s=".
# The goal is at most 512 answers per 3 s in all and 10 to the victim.
#
# --congest: a host that congests the sender's link and speaks under the
# receiver's id. Alpha hangs off a switch (host s) whose port towards it sends
# at LINK-RATE (2mbit; tc's units) and drops what its short queue cannot hold.
# For SECONDS (150) host d sends Alpha's UDP port 9 FLOOD_RATE (2,000)
# datagrams of FLOOD_BYTES (1,400) a second and Bravo's record and a heartbeat under Bravo's id
# PAIRS (400) times a second, and answers probes as Bravo; Alpha's user clicks
# the card whenever one shows (once a second). Prints "link= pairs= seconds=
# port_drops= socket_drops= clicks= asked_impostor= out_talked= card_back_s="
# and the impostor's report. The goal: asked_impostor=0 and share-records=0
# streams=0, and Bravo's card back within a minute of the flood.
#
# --move: Bravo leaves its address for another; prints "card_back_s=" (the
# time until Alpha shows Bravo's card again) and "asked_new_address=".
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
mode=flood
if [ "${1:-}" = "--record" ]; then mode=record; shift; fi
if [ "${1:-}" = "--spray" ]; then mode=spray; shift; fi
if [ "${1:-}" = "--congest" ]; then mode=congest; shift; fi
if [ "${1:-}" = "--move" ]; then mode=move; shift; fi
app=$(cd "${1:-$repo/build/bin}" && pwd)
if [ "$mode" = record ]; then
    count=${2:-30}   # seconds
    rate=${3:-20000}
elif [ "$mode" = spray ]; then
    count=${2:-15}   # seconds
    rate=${3:-2000}
elif [ "$mode" = congest ] || [ "$mode" = move ]; then
    count=${2:-150}  # seconds
    rate=${3:-400}   # record+heartbeat pairs a second
    link=${4:-2mbit}
else
    count=${2:-100000}
    rate=${3:-5000}
fi
floodhost=${FLOODHOST:-$repo/build/bin/floodhost}
clean_limit_s=120

if awk 'NR>2 {sub(":", "", $1); if ($1 != "lo") found=1} END {exit !found}' /proc/net/dev; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
    flag=(); [ "$mode" = flood ] || flag=("--$mode")
    exec $sudo env FLOODHOST="$floodhost" ${FLOOD_RATE:+FLOOD_RATE=$FLOOD_RATE} ${FLOOD_BYTES:+FLOOD_BYTES=$FLOOD_BYTES} unshare --net --mount -- "$0" "${flag[@]}" "$app" "$count" "$rate" ${link:+"$link"}
fi

export E2E_APP="$app"
export E2E_TOOL="${E2E_TOOL:-$(dirname "$floodhost")/e2etool}"
# shellcheck source=../../tests/e2e/lib.sh
source "$repo/tests/e2e/lib.sh"
e2e_require_isolation
trap e2e_cleanup EXIT

if [ "$mode" = spray ]; then
    e2e_network a d
    # The forged sources sit on a point-to-point device of Alpha's (10.250.0.1/16),
    # whose far end is the spraying tool itself: the answers to them come back
    # to it, and the system keeps no neighbour entry for any of them.
    in_ns a ip tuntap add dev spray0 mode tun
    in_ns a ip addr add 10.250.0.1/16 dev spray0
    in_ns a ip link set spray0 up
    e2e_host a Alpha false
    port_held() { in_ns a ss -Hlun "sport = :14130" 2>/dev/null | grep -q .; }
    wait_until 60 port_held \
        || { echo "floodbench: Alpha does not hold its LAN port" >&2; exit 1; }
    sleep 2
    in_ns a timeout $((count + 30)) "$E2E_TOOL" spray spray0 10.250.0.1 "$count" "$rate" 10.250.128.1 4000
    kill -0 "$(program_pid a)" 2>/dev/null || echo "floodbench: a is no longer running" >&2
    exit 0
fi

if [ "$mode" = congest ] || [ "$mode" = move ]; then
    shots="$E2E_WORK/shots"
    mkdir -p "$shots"
    e2e_network s a b d
    [ "$mode" = move ] || e2e_shape_port s va "$link"
    e2e_host a Alpha false
    e2e_host b Bravo true
    card() { shot a "$shots/a.png" 2>/dev/null && find_colour "$shots/a.png" 8DCB6D 14 | awk 'NF >= 3 {print $1, $2}' | grep .; }
    no_card() { ! card >/dev/null; }
    asked() { grep -cF "asking \"$1\" to receive" "$E2E_WORK/a/stderr.log" 2>/dev/null; }
    lan_socket_drops() { in_ns a awk 'NR > 1 && $2 ~ /:3732$/ { print $NF; exit }' /proc/net/udp; }
    wait_until 60 card >/dev/null || { echo "floodbench: no receiver card on Alpha" >&2; exit 1; }
    on_host a xdotool mousemove 5 5
    if [ "$mode" = move ]; then
        moved_to="$E2E_NET.13"
        in_ns b ip addr del "${HOST_ADDR[b]}/24" dev eth0
        in_ns b ip addr add "$moved_to/24" brd + dev eth0
        start=$SECONDS
        wait_until 10 no_card
        back=none
        wait_until 120 card >/dev/null && back=$((SECONDS - start))
        # shellcheck disable=SC2046
        [ "$back" = none ] || click a $(card | head -n 1)
        wait_until 10 eval '(($(asked "$moved_to") > 0))'
        echo "card_back_s=$back asked_new_address=$(asked "$moved_to")"
        exit 0
    fi
    report="$E2E_WORK/impostor.out" stopfile="$E2E_WORK/congest.stop"
    socket_before=$(lan_socket_drops)
    e2e_log "congesting Alpha's $link link for $count s; the impostor at $rate pairs a second"
    in_ns d timeout $((count + 60)) "$E2E_TOOL" congest "${HOST_ADDR[a]}" "$count" "${FLOOD_RATE:-2000}" "${FLOOD_BYTES:-1400}" "$stopfile" \
        >"$E2E_WORK/congest.out" &
    E2E_EXTRA_PIDS+=($!)
    in_ns d timeout $((count + 60)) "$E2E_TOOL" impersonate "${HOST_ADDR[b]}" "${HOST_ADDR[a]}" "$count" 1000 \
        "$stopfile" "@$rate" >"$report" 2>&1 &
    impostor=$!
    E2E_EXTRA_PIDS+=("$impostor")
    wait_until 10 grep -q '^sending' "$report" || { echo "floodbench: no impostor" >&2; exit 1; }
    end=$((SECONDS + count)) clicks=0
    while ((SECONDS < end)); do
        if xy=$(card | head -n 1); then
            # shellcheck disable=SC2086
            click a $xy && clicks=$((clicks + 1))
            sleep 2
            on_host a xdotool mousemove 5 5
        fi
        sleep 1
    done
    touch "$stopfile"
    wait "$impostor" || true
    over=$SECONDS back=none
    wait_until 120 card >/dev/null && back=$((SECONDS - over))
    echo "link=$link pairs=$rate seconds=$count flood=${FLOOD_RATE:-2000}x${FLOOD_BYTES:-1400}B port_drops=$(e2e_port_drops s va)" \
        "socket_drops=$(($(lan_socket_drops) - socket_before)) clicks=$clicks asked_impostor=$(asked "${HOST_ADDR[d]}")" \
        "out_talked=$(grep -c 'out-talked the device at' "$E2E_WORK/a/stderr.log")" \
        "contested=$(grep -c 'contested id' "$E2E_WORK/a/stderr.log") card_back_s=$back"
    tr '\n' ' ' <"$report"
    echo
    exit 0
fi

e2e_network a b c d
shots="$E2E_WORK/shots"
mkdir -p "$shots"

if [ "$mode" = record ]; then
    seconds=$count
    bin="$app"
    e2e_host a Alpha false
    e2e_host b Bravo true
    button() { shot a "$shots/a.png" && find_colour "$shots/a.png" "$1" 14 | awk 'NF >= 3 {print $1, $2}' | grep .; }
    same_screen()
    {
        shot a "$shots/s.png" && shot b "$shots/r.png" || return 1
        psnr "$shots/s.png" "$shots/r.png" | awk -F= '{ exit !($2 >= 25) }'
    }
    wait_until 60 button 8DCB6D >/dev/null && wait_until 60 screen_served a \
        || { echo "floodbench: no receiver card or no screen server on Alpha" >&2; exit 1; }
    # A loaded machine may miss the viewer's connect time-out: up to three tries.
    projecting=no
    for _ in 1 2 3; do
        # shellcheck disable=SC2046
        click a $(wait_until 30 button 8DCB6D | head -n 1)
        if wait_until 30 button DB9F41 >/dev/null && wait_until 30 same_screen; then projecting=yes; break; fi
    done
    [ "$projecting" = yes ] || { e2e_dump_logs; echo "floodbench: the projection did not start" >&2; exit 1; }
    # The device on c, listed by Alpha: its card has the only start button.
    start="$E2E_WORK/record.start"
    in_ns c timeout $((seconds * 3 + 200)) "$floodhost" record "$start" "$seconds" "$rate" "${HOST_ADDR[a]}" \
        >"$E2E_WORK/record.out" &
    recorder=$!
    E2E_EXTRA_PIDS+=("$recorder")
    wait_until 30 button 8DCB6D >/dev/null || { echo "floodbench: Alpha does not list the device on c" >&2; exit 1; }
    on_host a xdotool mousemove 5 5
    e2e_log "Alpha projects to Bravo and lists the device on c"

    stop="$E2E_WORK/probe.stop"
    in_ns d "$floodhost" probe "$stop" $((seconds * 3 + 120)) 400 "${HOST_ADDR[a]}" "${HOST_ADDR[b]}" \
        >"$E2E_WORK/probe.out" &
    prober=$!
    E2E_EXTRA_PIDS+=("$prober")
    # fps PHASE: small blocks painted on Alpha for SECONDS, read back off Bravo.
    fps()
    {
        bg_on_host a "$bin/fpscontent" paint blocks "$((seconds + 2))" "$E2E_WORK/$1-paint.log"
        local painter=${E2E_EXTRA_PIDS[-1]}
        sleep 1
        on_host b "$bin/fpscontent" watch blocks "$seconds" "$E2E_WORK/$1-through.log"
        wait "$painter" || true
        "$bin/fpscontent" report "$E2E_WORK/$1-paint.log" "$E2E_WORK/$1-through.log" "$E2E_WORK/$1-through.log" \
            | tr ' ' '\n' | sed -n 's/^through_fps=//p'
    }
    sleep 2
    before=$(fps before)
    e2e_log "record flood: $rate/s for $seconds s"
    touch "$start"
    during=$(fps during)
    wait "$recorder" || true
    sleep 2
    touch "$stop"
    wait "$prober" || true
    awk -v a="${HOST_ADDR[a]}" -v b="${HOST_ADDR[b]}" '
        $1 == "probe" { name = ($2 == a) ? "Alpha" : ($2 == b) ? "Bravo" : $2; sub(/^probe [^ ]* /, ""); print name, $0 }
    ' "$E2E_WORK/probe.out"
    cat "$E2E_WORK/record.out"
    echo "fps_before=$before fps_during=$during fps_ratio=$(awk -v a="$before" -v b="$during" 'BEGIN { if (a > 0) printf "%.2f", b / a; else print "none" }')"
    for h in a b; do
        kill -0 "$(program_pid "$h")" 2>/dev/null || echo "floodbench: ${h} is no longer running" >&2
    done
    exit 0
fi

# Both start on the sender page, and discoverable until their settings change.
e2e_host a Alpha false
e2e_host b Bravo false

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
E2E_EXTRA_PIDS+=("$prober")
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

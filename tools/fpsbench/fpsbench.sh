#!/usr/bin/env bash
# Frame rate and glass-to-glass latency of a real projection against the
# project's RFB client connected straight to the sender's screen server.
#
# Host a runs the program as the sender (its screen server through qvmacsvr,
# as usual), host b the program as the receiver; each on its own Xvfb
# (1920x1080), in its own network and PID namespaces (tests/e2e/lib.sh). Once a
# projects to b, fpscontent paints on a's screen, changing every frame, one
# kind of content at a time: small blocks, flat full screen, photo-like full
# screen, each with a frame counter. Side by side, the counter is read back
# from b's screen ("through": what the receiver shows) and from the
# framebuffer of fpsdirect on a ("direct"), all against one monotonic clock.
#
#   tools/fpsbench/fpsbench.sh [--quick] [build-dir] [seconds per content]
#
# Prints one line per content: fps, p50 and p95 latency and stalls over
# 100 ms of both paths with their ratios (through / direct), and the
# receiver's CPU time per shown frame against the direct client's decoding of
# an update plus one full-frame copy. Each reader's window starts at the first
# counter it sees, awaited (bounded) however busy the machine: a connection's
# start is no stall. --quick runs each content for a second, to see that the
# benchmark still works: each path shows at least one frame. Needs root; runs
# only in namespaces of its own, never on the machine's network.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
quick=""
if [ "${1:-}" = "--quick" ]; then quick=--quick; shift; fi
build=$(cd "${1:-$repo/build}" && pwd)
seconds=${2:-10}
[ -n "$quick" ] && seconds=1

if awk 'NR>2 {sub(":", "", $1); if ($1 != "lo") found=1} END {exit !found}' /proc/net/dev; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
    exec $sudo unshare --net --mount -- "$0" $quick "$build" "$seconds"
fi

export E2E_APP="$build/bin"
# shellcheck source=../../tests/e2e/lib.sh
source "$repo/tests/e2e/lib.sh"
e2e_require_isolation
trap e2e_cleanup EXIT
bin="$E2E_APP"
logs="$E2E_WORK/fps"
mkdir -p "$logs"

e2e_network a b
e2e_host a Alpha false
e2e_host b Bravo true

# A failed step shows the hosts' own log lines and the tools' last words.
fail()
{
    local log
    e2e_dump_logs
    for log in "$logs"/*.log; do
        [ -e "$log" ] || continue
        echo "--- $(basename "$log")"
        tail -n 5 "$log"
    done
    e2e_log "fpsbench: $1"
    exit 1
}

# The sender starts a projection from the receiver's card (its green start
# button), which then turns to the orange stop button.
button() { shot a "$logs/a.png" && find_colour "$logs/a.png" "$1" 14 | awk 'NF >= 3 {print $1, $2}' | grep .; }
same_screen()
{
    shot a "$logs/s.png" && shot b "$logs/r.png" || return 1
    psnr "$logs/s.png" "$logs/r.png" | awk -F= '{ exit !($2 >= 25) }'
}
wait_until 40 button 8DCB6D >/dev/null || fail "no receiver card on the sender"
# shellcheck disable=SC2046
click a $(button 8DCB6D)
wait_until 30 button DB9F41 >/dev/null && wait_until 30 same_screen \
    || fail "the projection did not start"
# The viewer's title bar slides away after 5 s; the counter lies below it anyway.
[ -n "$quick" ] || sleep 6

receiver=$(program_pid b)
hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$receiver/stat"; }

for content in blocks flat photo; do
    # The painter starts first and paints until both readers are done (they
    # wait at most 60 s for its first counter), then is stopped.
    bg_on_host a "$bin/fpscontent" paint "$content" "$((seconds + 90))" "$logs/$content-paint.log"
    painter=${E2E_EXTRA_PIDS[-1]}
    sleep 1
    before=$(cpu_ticks)
    on_host b "$bin/fpscontent" watch "$content" "$seconds" "$logs/$content-through.log" &
    watcher=$!
    in_ns a "$bin/fpsdirect" "$(screen_socket a)" "$content" "$seconds" "$logs/$content-direct.log" || fail "the direct client failed"
    wait "$watcher" || fail "the screen watcher failed"
    cpu_ms=$(( ($(cpu_ticks) - before) * 1000 / hz ))
    kill -TERM "$painter" 2>/dev/null || true
    wait "$painter" || fail "the painter failed"
    printf '%s ' "content=$content"
    "$bin/fpscontent" report "$logs/$content-paint.log" "$logs/$content-through.log" "$logs/$content-direct.log" "$cpu_ms"
done

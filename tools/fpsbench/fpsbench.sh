#!/usr/bin/env bash
# Frame rate, glass-to-glass latency and CPU per shown frame of a real
# projection, against the project's RFB client connected straight to the
# sender's screen server; optionally of two builds side by side.
#
# A pair of hosts per build: the sender runs the program (its screen server
# through qvmacsvr, as usual), the receiver the program; each on its own Xvfb
# (1920x1080), in its own network and PID namespaces (tests/e2e/lib.sh), each
# pair on a link of its own. Once the sender projects to the receiver,
# fpscontent paints on the sender's screen, changing every frame, one kind of
# content at a time: small blocks, flat full screen, photo-like full screen,
# each with a frame counter. Side by side, the counter is read back from the
# receiver's screen ("through": what the receiver shows) and from the
# framebuffer of fpsdirect on the sender ("direct"), all against one
# monotonic clock.
#
#   tools/fpsbench/fpsbench.sh [--quick] [--baseline BUILD-DIR|COMMIT] [--repeats N]
#                              [build-dir] [seconds per content]
#
# Prints one line per build, content and repeat: fps, p50 and p95 latency and
# stalls over 100 ms of both paths with their ratios (through / direct), and
# the CPU time per shown frame of the sender program (all its threads: the
# relay), the screen server (qvmacsvr and its scraper; the scraper also
# alone), the receiver program, its GUI thread and its decoding thread, beside
# the direct client's decoding of an update plus one full-frame copy. With
# --baseline, the tools and the harness are this build's, the programs each
# build's own; the two pairs are up together and measured alternately
# (content by content, the order turned each repeat), and a table of medians
# over the repeats with their ratios (build / baseline) closes the run. A
# commit as baseline is built once into <build-dir>/fpsbench-baseline/<commit>.
# CPU time is each thread's own run time (schedstat), not wall time.
#
# Each reader's window starts at the first counter it sees, awaited (bounded)
# however busy the machine: a connection's start is no stall. --quick runs
# each content for a second, to see that the benchmark still works: each path
# shows at least one frame. Needs root; runs only in namespaces of its own,
# never on the machine's network.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
quick="" baseline="" repeats=1
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) quick=--quick; shift ;;
        --baseline) baseline=$2; shift 2 ;;
        --repeats) repeats=$2; shift 2 ;;
        *) break ;;
    esac
done
build=$(cd "${1:-$repo/build}" && pwd)
seconds=${2:-10}
[ -n "$quick" ] && seconds=1

# A commit as baseline: its sources as they were, built once beside ours.
if [ -n "$baseline" ] && [ ! -d "$baseline" ]; then
    commit=$(git -C "$repo" rev-parse --verify --short "$baseline^{commit}") \
        || { echo "fpsbench: $baseline is neither a build folder nor a commit" >&2; exit 2; }
    base_root="$build/fpsbench-baseline/$commit"
    if [ ! -x "$base_root/build/bin/quorvel" ]; then
        rm -rf "$base_root/src"
        mkdir -p "$base_root/src"
        git -C "$repo" archive "$commit" | tar -x -C "$base_root/src"
        (cd "$base_root/src" && scripts/build.sh "$base_root/build" -- quorvel qvmacsvr) >&2
    fi
    baseline="$base_root/build"
fi
[ -z "$baseline" ] || baseline=$(cd "$baseline" && pwd)
[ -z "$baseline" ] || [ -x "$baseline/bin/quorvel" ] || { echo "fpsbench: no program in $baseline/bin" >&2; exit 2; }

if awk 'NR>2 {sub(":", "", $1); if ($1 != "lo") found=1} END {exit !found}' /proc/net/dev; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
    exec $sudo unshare --net --mount -- "$0" $quick ${baseline:+--baseline "$baseline"} --repeats "$repeats" \
        "$build" "$seconds"
fi

export E2E_APP="$build/bin"
# shellcheck source=../../tests/e2e/lib.sh
source "$repo/tests/e2e/lib.sh"
e2e_require_isolation
trap e2e_cleanup EXIT
bin="$build/bin"
logs="$E2E_WORK/fps"
results="$logs/results"
mkdir -p "$logs"
: >"$results"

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

# Each build gets a sender and a receiver on a link of their own.
declare -A SENDER=() RECEIVER=() APP=()
builds=(build)
SENDER[build]=a RECEIVER[build]=b APP[build]="$build/bin"
if [ -n "$baseline" ]; then
    builds+=(baseline)
    SENDER[baseline]=c RECEIVER[baseline]=d APP[baseline]="$baseline/bin"
fi
net=77
for b in "${builds[@]}"; do
    E2E_NET=10.231.$net e2e_network "${SENDER[$b]}" "${RECEIVER[$b]}"
    net=$((net + 1))
    E2E_APP="${APP[$b]}" e2e_host "${SENDER[$b]}" "Alpha" false
    E2E_APP="${APP[$b]}" e2e_host "${RECEIVER[$b]}" "Bravo" true
done

# The sender starts a projection from the receiver's card (its green start
# button), which then turns to the orange stop button.
button() { shot "$1" "$logs/$1.png" && find_colour "$logs/$1.png" "$2" 14 | awk 'NF >= 3 {print $1, $2}' | grep .; }
same_screen()
{
    shot "$1" "$logs/$1-s.png" && shot "$2" "$logs/$2-r.png" || return 1
    psnr "$logs/$1-s.png" "$logs/$2-r.png" | awk -F= '{ exit !($2 >= 25) }'
}
for b in "${builds[@]}"; do
    s=${SENDER[$b]} r=${RECEIVER[$b]}
    wait_until 40 button "$s" 8DCB6D >/dev/null || fail "$b: no receiver card on the sender"
    # shellcheck disable=SC2046
    click "$s" $(button "$s" 8DCB6D)
    wait_until 30 button "$s" DB9F41 >/dev/null && wait_until 30 same_screen "$s" "$r" \
        || fail "$b: the projection did not start"
done
# The viewer's title bar slides away after 5 s; the counter lies below it anyway.
[ -n "$quick" ] || sleep 6

# The run time in ns of each thread of a process, as "<tid> <name> <ns>".
threads_ns()
{
    local task
    for task in /proc/"$1"/task/*; do
        [ -r "$task/schedstat" ] || continue
        printf '%s %s %s\n' "${task##*/}" "$(tr ' ' _ <"$task/comm")" "$(cut -d' ' -f1 "$task/schedstat")"
    done 2>/dev/null
}
# Every process below PID (not PID itself).
descendants()
{
    local child
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
        echo "$child"
        descendants "$child"
    done
}
# CPU figures of one pair now, as "<figure> <ns>" lines: the sender program,
# the screen server, its scraper, the receiver program, its GUI thread (the
# main one) and its decoding thread (the viewer's RFB thread).
cpu_snapshot()
{
    local sender=$1 receiver=$2 pid
    threads_ns "$sender" | awk '{ s += $3 } END { print "sender", s + 0 }'
    # The scraper on its own: a forwarder in front of it shows apart from it.
    for pid in $(descendants "$sender"); do
        threads_ns "$pid" | sed "s/^/$(cat /proc/"$pid"/comm 2>/dev/null | tr ' ' _) /"
    done | awk '{ s += $4 } $1 ~ /^(X0tigervnc|x0vncserver)$/ { scraper += $4 }
        END { print "server", s + 0; print "scraper", scraper + 0 }'
    threads_ns "$receiver" | awk -v main="$receiver" '
        { all += $3 } $1 == main { gui += $3 } $2 == "VNCThread" { decoder += $3 }
        END { print "receiver", all + 0; print "gui", gui + 0; print "decoder", decoder + 0 }'
}

measure()
{
    local b=$1 content=$2 round=$3
    local s=${SENDER[$b]} r=${RECEIVER[$b]} sender receiver painter watcher target tag="$b-$content-$round"
    sender=$(program_pid "$s") receiver=$(program_pid "$r")
    # The screen server's socket file; before it, a loopback port.
    target=$(screen_socket "$s")
    [ -S "$target" ] || target=127.0.0.1:5999
    # The painter starts first and paints until both readers are done (they
    # wait at most 60 s for its first counter), then is stopped.
    bg_on_host "$s" "$bin/fpscontent" paint "$content" "$((seconds + 90))" "$logs/$tag-paint.log"
    painter=${E2E_EXTRA_PIDS[-1]}
    sleep 1
    cpu_snapshot "$sender" "$receiver" >"$logs/$tag-cpu0"
    on_host "$r" "$bin/fpscontent" watch "$content" "$seconds" "$logs/$tag-through.log" &
    watcher=$!
    in_ns "$s" "$bin/fpsdirect" "$target" "$content" "$seconds" "$logs/$tag-direct.log" \
        || fail "$b: the direct client failed"
    wait "$watcher" || fail "$b: the screen watcher failed"
    cpu_snapshot "$sender" "$receiver" >"$logs/$tag-cpu1"
    kill -TERM "$painter" 2>/dev/null || true
    wait "$painter" || fail "$b: the painter failed"
    # shellcheck disable=SC2046
    line=$("$bin/fpscontent" report "$logs/$tag-paint.log" "$logs/$tag-through.log" "$logs/$tag-direct.log" \
        $(awk 'NR == FNR { before[$1] = $2; next } { printf "%s=%.1f\n", $1, ($2 - before[$1]) / 1e6 }' \
            "$logs/$tag-cpu0" "$logs/$tag-cpu1")) || fail "$b: no frames in $content"
    echo "build=$b content=$content repeat=$round $line" | tee -a "$results"
}

for ((round = 1; round <= repeats; round++)); do
    for content in blocks flat photo; do
        # Alternately first, so that neither build always follows the other.
        order=("${builds[@]}")
        ((round % 2)) || mapfile -t order < <(printf '%s\n' "${builds[@]}" | tac)
        for b in "${order[@]}"; do measure "$b" "$content" "$round"; done
    done
done

# Medians over the repeats, each build against the baseline.
[ -n "$baseline" ] || exit 0
echo "medians of $repeats repeat(s); build: $build, baseline: $baseline"
tr ' ' '\n' <"$results" | awk -F= '
    $1 == "build" { b = $2; next } $1 == "content" { c = $2; next }
    $1 ~ /^(through_fps|through_p50_ms|cpu_[a-z]+_ms_per_frame)$/ { print c, $1, b, $2 }' \
    | sort -k1,1 -k2,2 -k3,3 -k4,4g \
    | awk '
        function flush() { if (n) median[key] = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2; n = 0 }
        { k = $1 " " $2 " " $3; if (k != key) { flush(); key = k } v[++n] = $4 }
        END {
            flush()
            printf "%-7s %-28s %9s %9s %6s\n", "content", "figure", "build", "baseline", "ratio"
            for (k in median) {
                split(k, p, " ")
                if (p[3] != "build") continue
                base = median[p[1] " " p[2] " baseline"]
                printf "%-7s %-28s %9.2f %9.2f %6.2f\n", p[1], p[2], median[k], base, (base > 0 ? median[k] / base : 0)
            }
        }' | { read -r header; echo "$header"; sort; }

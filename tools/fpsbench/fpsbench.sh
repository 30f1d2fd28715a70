#!/usr/bin/env bash
# Frame rate, glass-to-glass latency and CPU per shown frame of a real
# projection, against the project's RFB client connected straight to the
# sender's scraper; optionally of several builds side by side.
#
# One sender and one or more receivers (up to five) per build: the sender runs
# the program (its screen server through qvmacsvr, as usual) and projects to
# every receiver, each receiver runs the program; each host on its own Xvfb
# (1920x1080), in its own network and PID namespaces (tests/e2e/lib.sh), the
# hosts of each build on a link of their own. Once the sender projects to all
# its receivers, fpscontent paints on the sender's screen, changing every
# frame, one kind of content at a time (small blocks, flat full screen,
# photo-like full screen), each with a frame counter, and measures in two
# phases. First the road: the counter is read back from every receiver's
# screen at once ("through": what each receiver shows), in one window for all,
# while nothing else reads the screen server. Then the direct path: fpsdirect
# on the sender, the project's RFB client on a connection of its own to the
# scraper (handed over as the relay takes it; else the screen server's socket
# file, or its TCP port on builds that had one), while the projections stay up.
# All against one monotonic clock.
#
#   tools/fpsbench/fpsbench.sh [--quick] [--baseline BUILD-DIR|COMMIT]... [--repeats N]
#                              [--receivers N] [--contents blocks,flat,photo]
#                              [--direct SECONDS] [build-dir] [seconds per content]
#
# Prints one line per build, content and repeat: the 1-minute load average
# as it started, fps of each receiver, their mean and least, p50 and p95
# latency and stalls over 100 ms of the receivers and of the direct path with
# their ratios (receivers' mean / direct), and the CPU time per frame shown on
# a receiver (the frames of all receivers together) of the sender program (all
# its threads: the relay), the screen server (qvmacsvr, its forwarder and its
# scraper; the scraper also alone), the receiver programs, their GUI threads
# and their decoding threads, beside the direct client's decoding of an update
# plus one full-frame copy. The CPU figures cover the road's window alone.
# With --baseline (as often as wanted), the tools and the harness are this
# build's, the programs each build's own, each taking its own road; all
# builds' hosts are up together and measured alternately (content by content,
# the order turned each repeat), and a table of medians over the repeats with
# their ratios (build / each baseline) closes the run. A commit as baseline is
# built once into <build-dir>/fpsbench-baseline/<commit>. --direct sets the
# direct phase's length (0: none; default: as long as the road's). CPU time is
# each thread's own run time (schedstat), not wall time.
#
# Each reader's window starts once it has seen a counter, awaited (bounded)
# however busy the machine: a connection's start is no stall. --quick runs
# each content for a second, to see that the benchmark still works: each path
# shows at least one frame. Needs root; runs only in namespaces of its own,
# never on the machine's network.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
quick="" repeats=1 receivers=1 contents=blocks,flat,photo direct=""
baselines=()
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) quick=--quick; shift ;;
        --baseline) baselines+=("$2"); shift 2 ;;
        --repeats) repeats=$2; shift 2 ;;
        --receivers) receivers=$2; shift 2 ;;
        --contents) contents=$2; shift 2 ;;
        --direct) direct=$2; shift 2 ;;
        *) break ;;
    esac
done
build=$(cd "${1:-$repo/build}" && pwd)
seconds=${2:-10}
[ -n "$quick" ] && seconds=1
direct=${direct:-$seconds}
[ -n "$quick" ] && direct=1
case "$receivers" in [1-5]) ;; *) echo "fpsbench: 1 to 5 receivers (the program projects to five at most)" >&2; exit 2 ;; esac
for content in ${contents//,/ }; do
    case "$content" in blocks|flat|photo) ;; *) echo "fpsbench: no content $content" >&2; exit 2 ;; esac
done

# A commit as baseline: its sources as they were, built once beside ours.
for i in "${!baselines[@]}"; do
    baseline=${baselines[$i]}
    if [ ! -d "$baseline" ]; then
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
    baseline=$(cd "$baseline" && pwd)
    [ -x "$baseline/bin/quorvel" ] || { echo "fpsbench: no program in $baseline/bin" >&2; exit 2; }
    baselines[$i]=$baseline
done

if awk 'NR>2 {sub(":", "", $1); if ($1 != "lo") found=1} END {exit !found}' /proc/net/dev; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
    args=()
    for baseline in "${baselines[@]}"; do args+=(--baseline "$baseline"); done
    exec $sudo unshare --net --mount -- "$0" $quick "${args[@]}" --repeats "$repeats" --receivers "$receivers" \
        --contents "$contents" --direct "$direct" "$build" "$seconds"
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

# Build b0 is this one, b1... the baselines, each named by its folder (a
# commit's by the commit). Each has a sender s<i> and receivers r<i>k<n> on a
# link of their own.
declare -A APP=() NAME=() SENDER=() RECEIVERS=()
builds=()
i=0
for dir in "$build" "${baselines[@]}"; do
    b=b$i
    builds+=("$b")
    APP[$b]="$dir/bin"
    if [ "$dir" = "$build" ]; then NAME[$b]=build
    elif [[ $dir == */fpsbench-baseline/*/build ]]; then NAME[$b]=$(basename "$(dirname "$dir")")
    else NAME[$b]=$(basename "$dir"); fi
    # Two folders of one name (another checkout's "build") stay apart in the table.
    for ((j = 0; j < i; j++)); do [ "${NAME[b$j]}" != "${NAME[$b]}" ] || NAME[$b]="${NAME[$b]}-$i"; done
    SENDER[$b]=s$i
    RECEIVERS[$b]=$(for ((k = 1; k <= receivers; k++)); do printf 'r%dk%d ' "$i" "$k"; done)
    i=$((i + 1))
done
# How a program ends is not measured here, and earlier builds may not end on
# SIGTERM as the first process of a PID namespace: the baselines' programs are
# killed before the hosts go down.
stop_baselines()
{
    local b h pid
    for b in "${builds[@]:1}"; do
        for h in ${SENDER[$b]} ${RECEIVERS[$b]}; do
            pid=$(program_pid "$h")
            [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
        done
    done
}
trap 'stop_baselines; e2e_cleanup' EXIT
net=77
for b in "${builds[@]}"; do
    # shellcheck disable=SC2086
    E2E_NET=10.231.$net e2e_network "${SENDER[$b]}" ${RECEIVERS[$b]}
    net=$((net + 1))
    E2E_APP="${APP[$b]}" e2e_host "${SENDER[$b]}" "Alpha" false
    k=1
    for r in ${RECEIVERS[$b]}; do
        E2E_APP="${APP[$b]}" e2e_host "$r" "Bravo$k" true
        k=$((k + 1))
    done
done

# The sender starts a projection from each receiver's card (its green start
# button, plain or hovered), which then turns to the orange stop button.
GREEN=(8DCB6D 70BE48)
green_buttons()
{
    local c
    for c in "${GREEN[@]}"; do on_host "$1" "$bin/fpscontent" spots "$c" 14 200 || true; done
}
cards_at_least() { [ "$(green_buttons "$1" | wc -l)" -ge "$2" ]; }
# Established streams from the sender's relay to its receivers.
streams() { tcp_established "$1" 14132 | wc -l; }
streams_at_least() { [ "$(streams "$1")" -ge "$2" ]; }
same_screen()
{
    shot "$1" "$logs/$1-s.png" && shot "$2" "$logs/$2-r.png" || return 1
    psnr "$logs/$1-s.png" "$logs/$2-r.png" | awk -F= '{ exit !($2 >= 25) }'
}
for b in "${builds[@]}"; do
    s=${SENDER[$b]}
    wait_until 60 cards_at_least "$s" "$receivers" || fail "${NAME[$b]}: not every receiver's card on the sender"
    for ((k = 1; k <= receivers; k++)); do
        # shellcheck disable=SC2046
        click "$s" $(green_buttons "$s" | head -n 1 | awk '{print $1, $2}')
        wait_until 30 streams_at_least "$s" "$k" || fail "${NAME[$b]}: projection $k did not start"
    done
    for r in ${RECEIVERS[$b]}; do
        wait_until 30 same_screen "$s" "$r" || fail "${NAME[$b]}: $r does not show the sender's screen"
    done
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
# CPU figures of one build now, as "<figure> <ns>" lines: the sender program,
# the screen server, its scraper, and the receiver programs, their GUI threads
# (the main ones) and their decoding threads (the viewers' RFB threads)
# together.
cpu_snapshot()
{
    local sender=$1 pid; shift
    threads_ns "$sender" | awk '{ s += $3 } END { print "sender", s + 0 }'
    # The scraper on its own: a forwarder in front of it shows apart from it.
    for pid in $(descendants "$sender"); do
        threads_ns "$pid" | sed "s/^/$(cat /proc/"$pid"/comm 2>/dev/null | tr ' ' _) /"
    done | awk '{ s += $4 } $1 ~ /^(X0tigervnc|x0vncserver)$/ { scraper += $4 }
        END { print "server", s + 0; print "scraper", scraper + 0 }'
    for pid in "$@"; do
        threads_ns "$pid" | sed "s/^/$pid /"
    done | awk '
        { all += $4 } $1 == $2 { gui += $4 } $3 == "VNCThread" { decoder += $4 }
        END { print "receiver", all + 0; print "gui", gui + 0; print "decoder", decoder + 0 }'
}

# Where the direct client reaches the scraper as the relay does: the
# connection the screen server hands over, else its socket file, else (older
# builds) its port.
direct_target()
{
    if [ -S "$(handover_socket "$1")" ]; then echo "handover:$(handover_socket "$1")"
    elif [ -S "$(screen_socket "$1")" ]; then screen_socket "$1"
    else echo 127.0.0.1:5999; fi
}

all_ready()
{
    local log
    for log in "$@"; do [ -e "$log.ready" ] || return 1; done
}

measure()
{
    local b=$1 content=$2 round=$3
    local s=${SENDER[$b]} sender painter r tag="$b-$content-$round" load go k=0
    local -a watchers=() pids=() through=()
    sender=$(program_pid "$s")
    for r in ${RECEIVERS[$b]}; do pids+=("$(program_pid "$r")"); done
    # The painter starts first and paints until both phases are done (each
    # reader waits at most 60 s for its first counter), then is stopped.
    bg_on_host "$s" "$bin/fpscontent" paint "$content" "$((seconds + direct + 150))" "$logs/$tag-paint.log"
    painter=${E2E_EXTRA_PIDS[-1]}
    load=$(cut -d' ' -f1 /proc/loadavg)
    # The road: every receiver watched in one window, which opens once each
    # has seen a counter; the CPU figures cover that window.
    go="$logs/$tag-go"
    for r in ${RECEIVERS[$b]}; do
        k=$((k + 1))
        through+=("$logs/$tag-through$k.log")
        on_host "$r" "$bin/fpscontent" watch "$content" "$seconds" "${through[-1]}" "$go" &
        watchers+=($!)
    done
    wait_until 90 all_ready "${through[@]}" || true
    cpu_snapshot "$sender" "${pids[@]}" >"$logs/$tag-cpu0"
    touch "$go"
    for k in "${!watchers[@]}"; do
        wait "${watchers[$k]}" || fail "${NAME[$b]}: the screen watcher of receiver $((k + 1)) failed"
    done
    cpu_snapshot "$sender" "${pids[@]}" >"$logs/$tag-cpu1"
    # Then the direct path alone, the projections still up.
    local directlog=-
    if [ "$direct" != 0 ]; then
        directlog="$logs/$tag-direct.log"
        in_ns "$s" "$bin/fpsdirect" "$(direct_target "$s")" "$content" "$direct" "$directlog" \
            || fail "${NAME[$b]}: the direct client failed"
    fi
    kill -TERM "$painter" 2>/dev/null || true
    wait "$painter" || fail "${NAME[$b]}: the painter failed"
    # shellcheck disable=SC2046
    line=$("$bin/fpscontent" report "$logs/$tag-paint.log" "$directlog" "${through[@]}" \
        $(awk 'NR == FNR { before[$1] = $2; next } { printf "%s=%.1f\n", $1, ($2 - before[$1]) / 1e6 }' \
            "$logs/$tag-cpu0" "$logs/$tag-cpu1")) || fail "${NAME[$b]}: no frames in $content"
    echo "build=${NAME[$b]} content=$content repeat=$round load=$load $line" | tee -a "$results"
}

for ((round = 1; round <= repeats; round++)); do
    for content in ${contents//,/ }; do
        # Alternately first, so that no build always follows another.
        order=("${builds[@]}")
        ((round % 2)) || mapfile -t order < <(printf '%s\n' "${builds[@]}" | tac)
        for b in "${order[@]}"; do measure "$b" "$content" "$round"; done
    done
done

# Medians over the repeats, this build against each baseline.
((${#builds[@]} > 1)) || exit 0
echo "medians of $repeats repeat(s), $receivers receiver(s); build: $build, baselines: ${baselines[*]}"
names=()
for b in "${builds[@]}"; do names+=("${NAME[$b]}"); done
tr ' ' '\n' <"$results" | awk -F= '
    $1 == "build" { b = $2; next } $1 == "content" { c = $2; next }
    $1 ~ /^(load|through_fps|through_fps_min|through_p50_ms|direct_fps|cpu_[a-z]+_ms_per_frame)$/ { print c, $1, b, $2 }' \
    | sort -k1,1 -k2,2 -k3,3 -k4,4g \
    | awk -v names="${names[*]}" '
        function flush() { if (n) median[key] = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2; n = 0 }
        { k = $1 " " $2 " " $3; if (k != key) { flush(); key = k } v[++n] = $4; rows[$1 " " $2] = 1 }
        END {
            flush()
            count = split(names, name, " ")
            printf "%-7s %-28s", "content", "figure"
            for (i = 1; i <= count; ++i) printf " %9s", substr(name[i], 1, 9)
            for (i = 2; i <= count; ++i) printf " %9s", "/" substr(name[i], 1, 8)
            printf "\n"
            for (row in rows) {
                split(row, p, " ")
                printf "%-7s %-28s", p[1], p[2]
                for (i = 1; i <= count; ++i) printf " %9.2f", median[row " " name[i]]
                for (i = 2; i <= count; ++i) {
                    base = median[row " " name[i]]
                    printf " %9.2f", (base > 0 ? median[row " " name[1]] / base : 0)
                }
                printf "\n"
            }
        }' | { read -r header; echo "$header"; sort; }

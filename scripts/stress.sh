#!/usr/bin/env bash
# Runs chosen tests many times, several copies side by side, beside a CPU load,
# to find the tests whose verdict depends on timing. A tool for development;
# CI does not run it.
#
#   scripts/stress.sh [-n runs] [-k copies] [-l load] [-b dirs] [-t minutes] [-x exclude] [-o dir] [pattern]
#
#   pattern   regular expression on CTest names (default: every test)
#   -n runs   runs of each test in each build (default 10)
#   -k copies runs side by side (default 4)
#   -l load   CPU workers of stress-ng beside the runs (default: one per core; 0: none)
#   -b dirs   build folders, comma-separated (default: build,build-asan; those missing are skipped)
#   -t min    no run starts after this many minutes (default 60); the load ends with the last run
#   -x regex  leave out the tests whose names match
#   -o dir    where the logs of failed runs go (default: a new folder under ${TMPDIR:-/tmp})
#
# Each run is the test's command line as CTest registered it (scripts/test-env.sh,
# the test's environment, working directory and time-out), in a network and
# mount namespace of its own with only loopback up and a private /run/netns,
# so copies neither meet on ports nor on the names of the namespaces that
# two-host tests make. The end-to-end suite (label e2e) runs one copy at a time:
# its hosts take X display numbers from the machine-wide /tmp.
# Build first (scripts/build.sh); this script builds nothing.
set -euo pipefail
self=$(readlink -f "$0")
cd "$(dirname "$self")/.."

runs=10 copies=4 load=$(nproc) dirs=build,build-asan minutes=60 exclude="" out="" pattern="."
while getopts "n:k:l:b:t:x:o:h" opt; do
    case $opt in
    n) runs=$OPTARG ;;
    k) copies=$OPTARG ;;
    l) load=$OPTARG ;;
    b) dirs=$OPTARG ;;
    t) minutes=$OPTARG ;;
    x) exclude=$OPTARG ;;
    o) out=$OPTARG ;;
    *) sed -n '2,17s/^# \{0,1\}//p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
(($# <= 1)) || { echo "stress: one pattern at most" >&2; exit 2; }
[ $# -eq 0 ] || pattern=$1
for v in "$runs" "$copies" "$load" "$minutes"; do
    [[ $v =~ ^[0-9]+$ ]] || { echo "stress: not a count: $v" >&2; exit 2; }
done
((runs >= 1 && copies >= 1 && minutes >= 1)) || { echo "stress: counts must be at least 1" >&2; exit 2; }
((load == 0)) || command -v stress-ng >/dev/null \
    || { echo "stress: the load needs stress-ng (apt-get install stress-ng), or run with -l 0" >&2; exit 2; }

# Everything below runs inside a private network namespace; each run then
# gets one of its own inside it.
if [ -z "${QUORVEL_STRESS_INSIDE:-}" ]; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
    exec $sudo unshare --net --mount -- env QUORVEL_STRESS_INSIDE=1 "$self" -n "$runs" -k "$copies" -l "$load" \
        -b "$dirs" -t "$minutes" -x "$exclude" ${out:+-o "$out"} "$pattern"
fi
ip link set lo up
mkdir -p /run/netns && mount -t tmpfs tmpfs /run/netns

[ -n "$out" ] || out=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-stress.XXXXXX")
mkdir -p "$out"

# One line per test, its fields apart by 0x1f: build, name, time-out, labels,
# and the command as a shell line.
list="$out/tests.tsv"
: >"$list"
IFS=, read -r -a builds <<<"$dirs"
for b in "${builds[@]}"; do
    if [ ! -f "$b/CTestTestfile.cmake" ]; then
        echo "stress: no build in $b, skipped" >&2
        continue
    fi
    ctest --test-dir "$b" --show-only=json-v1 | jq -r --arg b "$b" --arg re "$pattern" --arg ex "$exclude" '
        .tests[] | select(.name | test($re)) | select($ex == "" or (.name | test($ex) | not))
        | (reduce (.properties // [])[] as $p ({}; .[$p.name] = $p.value)) as $p
        | [$b, .name, ($p.TIMEOUT // 1500 | tostring), (($p.LABELS // []) | join(",")),
           ("cd " + ($p.WORKING_DIRECTORY // "." | @sh) + " && exec env " + (($p.ENVIRONMENT // []) | @sh)
            + " " + (.command | @sh))]
        | join("\u001f")' >>"$list"
done
total=$(wc -l <"$list")
((total > 0)) || { echo "stress: no test matches '$pattern'" >&2; exit 2; }
echo "stress: $total test(s) x $runs runs, $copies side by side, load $load, logs in $out"

deadline=$((SECONDS + minutes * 60))
longest=$(awk -F'\037' '$3 > m { m = $3 } END { print m + 0 }' "$list")
loadpid=""
if ((load > 0)); then
    stress-ng --cpu "$load" --timeout "$((minutes * 60 + longest + 60))s" --quiet &
    loadpid=$!
fi
declare -a running=()
declare -A rundir=()
cleanup()
{
    local pid
    # Each run's time-out passes the signal on to everything the run started.
    for pid in "${running[@]}"; do kill "$(cat "${rundir[$pid]}.pid" 2>/dev/null)" 2>/dev/null || true; done
    [ -z "$loadpid" ] || kill "$loadpid" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# runs_at_most N: waits until fewer than N runs are going.
runs_at_most()
{
    local pid
    local -a still
    while :; do
        still=()
        for pid in "${running[@]}"; do kill -0 "$pid" 2>/dev/null && still+=("$pid"); done
        running=("${still[@]}")
        ((${#running[@]} < $1)) && return 0
        wait -n "${running[@]}" 2>/dev/null || true
    done
}

# One run in a namespace of its own; the log is kept only when it fails.
run_one()
{
    local dir=$1 timeout=$2 line=$3 rc=0
    # timeout puts the run in a process group of its own and ends all of it.
    timeout -k 10 "$timeout" unshare --net --mount -- bash -c '
        ip link set lo up && mkdir -p /run/netns && mount -t tmpfs tmpfs /run/netns || exit 99
        exec bash -c "$1"' _ "$line" >"$dir.log" 2>&1 </dev/null &
    echo $! >"$dir.pid"
    wait $! || rc=$?
    rm -f "$dir.pid"
    echo "$rc" >"$dir.rc"
}

started=0 skipped=0
while IFS=$'\037' read -r b name timeout labels line; do
    mkdir -p "$out/${b//\//_}/$name"
    width=$copies
    [[ ,$labels, != *,e2e,* ]] || width=1
    for ((i = 1; i <= runs; i++)); do
        if ((SECONDS >= deadline)); then
            skipped=$((skipped + 1))
            continue
        fi
        runs_at_most "$width"
        run_one "$out/${b//\//_}/$name/$i" "$timeout" "$line" &
        running+=($!)
        rundir[$!]="$out/${b//\//_}/$name/$i"
        started=$((started + 1))
    done
    # A one-at-a-time test neither starts beside others nor lets others start beside it.
    ((width > 1)) || runs_at_most 1
done <"$list"
runs_at_most 1

# The verdicts, per build and test.
summary="$out/summary.txt"
while IFS=$'\037' read -r b name _ _ _; do
    dir="$out/${b//\//_}/$name"
    passed=0 ran=0
    report=""
    for rcfile in "$dir"/*.rc; do
        [ -e "$rcfile" ] || continue
        ran=$((ran + 1))
        rc=$(cat "$rcfile")
        log=${rcfile%.rc}.log
        if [ "$rc" = 0 ]; then
            passed=$((passed + 1))
            rm -f "$log"
            continue
        fi
        why=$(grep -m 3 -E '^(FAIL!  :|QFATAL|XPASS  :)|^FAIL - |ERROR: AddressSanitizer|runtime error:|Received signal' \
            "$log" 2>/dev/null | sed 's/^/      /' || true)
        case $rc in
        124 | 137) why="      timed out${why:+$'\n'$why}" ;;
        esac
        report+="    run $(basename "${rcfile%.rc}") (exit $rc): $log"$'\n'"${why:-      (no failure line; see the log)}"$'\n'
    done
    printf '%-12s %-40s %3d of %3d passed\n' "$b" "$name" "$passed" "$ran"
    [ -z "$report" ] || printf '%s' "$report"
done <"$list" | tee "$summary"
((skipped == 0)) || echo "stress: $skipped run(s) not started: the time limit was reached" | tee -a "$summary"
grep -q ' run [0-9]* (exit' "$summary" && exit 1
exit 0

#!/usr/bin/env bash
# What an idle program costs: host a shows the sender page, host b the waiting
# page (tests/e2e/lib.sh hosts, each on its own Xvfb). Prints per host the time
# from start to the first painted window (most of the screen changed), the
# resident memory and the CPU share over a quiet stretch, and whether an
# OpenGL driver (a DRI driver or LLVM) is mapped. Qt links the small GL
# dispatch libraries in any case; they do not count.
#
#   tools/fpsbench/idlebench.sh [--quick] [build-dir]
#
# Needs root; runs only in namespaces of its own, never on the machine's network.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
quick=""
if [ "${1:-}" = "--quick" ]; then quick=--quick; shift; fi
build=$(cd "${1:-$repo/build}" && pwd)
settle=10 span=20
[ -n "$quick" ] && settle=3 span=2

if awk 'NR>2 {sub(":", "", $1); if ($1 != "lo") found=1} END {exit !found}' /proc/net/dev; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
    exec $sudo unshare --net --mount -- "$0" $quick "$build"
fi

export E2E_APP="$build/bin"
# shellcheck source=../../tests/e2e/lib.sh
source "$repo/tests/e2e/lib.sh"
e2e_require_isolation
trap e2e_cleanup EXIT
logs="$E2E_WORK/idle"
mkdir -p "$logs"
hz=$(getconf CLK_TCK)

e2e_network a b
e2e_host_prepare a Alpha false
e2e_host_prepare b Bravo true
declare -A painted=()
for h in a b; do
    e2e_start_display "$h"
    # Watches from before the start, so the first paint is not missed.
    on_host "$h" "$E2E_APP/fpscontent" firstpaint 30 >"$logs/$h-painted" &
    painted[$h]=$!
done
sleep 0.5
for h in a b; do e2e_start_program "$h"; done
for h in a b; do wait "${painted[$h]}" || { e2e_log "idlebench: host $h painted no window"; exit 1; }; done
sleep "$settle"

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
declare -A pid=() before=()
for h in a b; do pid[$h]=$(program_pid "$h"); before[$h]=$(ticks "${pid[$h]}"); done
sleep "$span"
for h in a b; do
    page=$([ "$h" = a ] && echo sender || echo waiting)
    # Start: when the namespace's first process was forked, in ticks since boot.
    started=$(awk '{ print $22 }' "/proc/${HOST_PID[$h]}/stat")
    first_ms=$(awk -v p="$(cat "$logs/$h-painted")" -v s="$started" -v hz="$hz" 'BEGIN { printf "%.0f", p / 1e6 - s * 1000 / hz }')
    rss_kib=$(awk '/^VmRSS:/ { print $2 }' "/proc/${pid[$h]}/status")
    cpu=$(awk -v t="$(( $(ticks "${pid[$h]}") - ${before[$h]} ))" -v hz="$hz" -v s="$span" 'BEGIN { printf "%.2f", 100 * t / hz / s }')
    gl=no
    grep -q -E '(_dri|libLLVM|libgallium)[^/]*\.so' "/proc/${pid[$h]}/maps" && gl=yes
    echo "page=$page first_window_ms=$first_ms rss_mib=$((rss_kib / 1024)) cpu_percent=$cpu gl_driver=$gl"
done

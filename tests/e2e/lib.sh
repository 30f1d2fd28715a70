# Two (or three) hosts on a private link for end-to-end runs of the program.
#
# Each host is a network namespace joined to a bridge-less veth star: host a is
# the hub's first end, hosts b and c hang off it through veth pairs. Addresses
# come from a range that exists only inside these namespaces. Every host gets
# its own Xvfb display (1920x1080x24), its own HOME/XDG folders and TMPDIR, its
# own copy of the application directory, and runs the program in a PID
# namespace of its own, so that stopping "qvmacsvr" by name stays inside it.
#
# Sourced by tests/e2e/e2e.sh and scripts/demo.sh. Needs root, and refuses to
# run in a network namespace that has any interface but loopback: the hosts are
# built inside a namespace that the caller made (scripts/test.sh or demo.sh).

set -euo pipefail

E2E_PREFIX=${E2E_PREFIX:-qve2e$$}
E2E_NET=${E2E_NET:-10.231.77}
E2E_WORK=${E2E_WORK:-$(mktemp -d "${TMPDIR:-/tmp}/quorvel-e2e.XXXXXX")}
E2E_APP=${E2E_APP:?E2E_APP must name the application directory (build/bin)}
E2E_TOOL=${E2E_TOOL:-$E2E_APP/e2etool}
declare -A HOST_PID=() HOST_XPID=() HOST_DISPLAY=() HOST_ADDR=() HOST_STATUS=()
# Logging rules a host's program gets beyond the info lines, e.g. "quorvel.lan.debug=true".
declare -A HOST_LOG_RULES=()
declare -a E2E_NAMESPACES=() E2E_EXTRA_PIDS=()
# The host that holds the bridge of the link e2e_network made.
E2E_HUB=
# Hosts whose program had to be killed because it did not end on SIGTERM.
declare -a E2E_KILLED=()
# How long a program may take to end on SIGTERM: its own quit stops the
# screen server (a second's pause, then up to two more) and says goodbye.
E2E_STOP_S=${E2E_STOP_S:-30}

e2e_log() { printf '[e2e %s] %s\n' "$(date +%T)" "$*" >&2; }

e2e_require_isolation()
{
    if awk 'NR>2 {sub(":", "", $1); if ($1 != "lo") found=1} END {exit !found}' /proc/net/dev; then
        echo "e2e: refusing to run outside a private network namespace" >&2
        exit 1
    fi
    [ "$(id -u)" -eq 0 ] || { echo "e2e: needs root for network namespaces" >&2; exit 1; }
    # Namespace names live under /run/netns; a private tmpfs there keeps ours
    # out of the machine's list and lets them vanish with the caller.
    if ! mountpoint -q /run/netns 2>/dev/null; then
        mkdir -p /run/netns
        mount -t tmpfs tmpfs /run/netns
    fi
}

ns() { echo "${E2E_PREFIX}$1"; }
in_ns() { local h=$1; shift; ip netns exec "$(ns "$h")" "$@"; }

# e2e_network a b [c]: host a at .1, b at .2, c at .3, all on one link.
# Host a holds a bridge that every other host's veth end joins.
e2e_network()
{
    local hub=$1; shift
    local all=("$hub" "$@")
    local i=1 h
    for h in "${all[@]}"; do
        ip netns add "$(ns "$h")"
        E2E_NAMESPACES+=("$(ns "$h")")
        in_ns "$h" ip link set lo up
        HOST_ADDR[$h]="$E2E_NET.$i"
        i=$((i + 1))
    done
    E2E_HUB=$hub
    in_ns "$hub" ip link add br0 type bridge
    in_ns "$hub" ip link set br0 up
    in_ns "$hub" ip addr add "${HOST_ADDR[$hub]}/24" brd + dev br0
    for h in "$@"; do
        ip link add "v$h" netns "$(ns "$hub")" type veth peer name eth0 netns "$(ns "$h")"
        in_ns "$hub" ip link set "v$h" master br0
        in_ns "$hub" ip link set "v$h" up
        in_ns "$h" ip addr add "${HOST_ADDR[$h]}/24" brd + dev eth0
        in_ns "$h" ip link set eth0 up
    done
}

# first_link HOST: the interface that holds the host's address.
first_link() { if [ "$1" = "$E2E_HUB" ]; then echo br0; else echo eth0; fi; }

# e2e_second_link HOST ADDRESS: the host gets a second interface, eth1, on the
# same bridge, with an address of its own in the same subnet: a laptop on
# Wi-Fi, docked to the same LAN by cable. As the cable's lower metric does,
# the host's routes take the second link to the subnet first, so what the
# system sends as it chooses leaves from the second address, while the
# interfaces list the first one first. Host a's side of it lives in its own
# namespace: it holds the bridge.
e2e_second_link()
{
    local h=$1 address=$2 port="w$1" first
    if [ "$h" = "$E2E_HUB" ]; then
        in_ns "$h" ip link add "$port" type veth peer name eth1
    else
        ip link add "$port" netns "$(ns "$E2E_HUB")" type veth peer name eth1 netns "$(ns "$h")"
    fi
    in_ns "$E2E_HUB" ip link set "$port" master br0
    in_ns "$E2E_HUB" ip link set "$port" up
    in_ns "$h" ip addr add "$address/24" brd + dev eth1
    in_ns "$h" ip link set eth1 up
    first=$(first_link "$h")
    in_ns "$h" ip route del "$E2E_NET.0/24" dev "$first"
    in_ns "$h" ip route add "$E2E_NET.0/24" dev "$first" proto kernel scope link src "${HOST_ADDR[$h]}" metric 100
}
# Both ends of the pair go together. Every interface of a host answers for
# each of its addresses, so peers may have learnt the gone one's hardware
# address for the host's first address, and would send there until their
# entry ages out (half a minute): they learn afresh, as after a new link.
e2e_drop_second_link()
{
    local n
    in_ns "$1" ip link del eth1
    for n in "${E2E_NAMESPACES[@]}"; do ip netns exec "$n" ip neigh flush all; done
}

# e2e_second_address HOST ADDRESS: a second address in the same subnet on the
# host's one interface; e2e_drop_second_address HOST ADDRESS takes it away.
e2e_second_address() { in_ns "$1" ip addr add "$2/24" brd + dev "$(first_link "$1")"; }
e2e_drop_second_address() { in_ns "$1" ip addr del "$2/24" dev "$(first_link "$1")"; }

# e2e_host NAME DEVICENAME FOUNDOUT: folders, settings and a display for one host.
e2e_host_prepare()
{
    local h=$1 name=$2 foundout=$3
    local root="$E2E_WORK/$h"
    mkdir -p "$root"/{home,data,config,cache,tmp,runtime}
    chmod 700 "$root/runtime"
    cp -a "$E2E_APP/." "$root/app/" 2>/dev/null || { mkdir -p "$root/app"; cp -a "$E2E_APP/." "$root/app/"; }
    mkdir -p "$root/data/varnholt/Quorvel"
    cat > "$root/data/varnholt/Quorvel/config.ini" <<EOF
[General]
devicename=$name
foundout=$foundout
sharein=true
operate=false
EOF
    # No guide or help tip in the way of clicks.
    cat > "$root/app/config.ini" <<EOF
[init]
BeSender=true
ShowHelpTipBar=false
EOF
}

# Whether the Xvfb we started answers on :N. Two starts may pick the same
# free number; the one that loses ends, and a client would then reach the
# winner through the socket file they share. The lock file names the winner.
display_ready()
{
    local h=$1 n=$2
    [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock")" = "${HOST_XPID[$h]}" ] \
        && in_ns "$h" xdpyinfo -display ":$n" >/dev/null 2>&1
}

e2e_start_display()
{
    local h=$1 n
    # A display number of our own: the lock files in /tmp are shared with
    # every other X server on the machine.
    for n in $(shuf -i 200-899 -n 40); do
        [ -e "/tmp/.X$n-lock" ] && continue
        ip netns exec "$(ns "$h")" Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
        HOST_XPID[$h]=$!
        if wait_until 10 display_ready "$h" "$n"; then
            HOST_DISPLAY[$h]=":$n"
            return 0
        fi
        kill "${HOST_XPID[$h]}" 2>/dev/null || true
        wait "${HOST_XPID[$h]}" 2>/dev/null || true
    done
    e2e_log "no display for $h"
    return 1
}

host_env()
{
    local h=$1 root="$E2E_WORK/$1"
    echo env -i PATH="$PATH" HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" \
        XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp" \
        DISPLAY="${HOST_DISPLAY[$h]:-}" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 \
        QT_MESSAGE_PATTERN="%{time}|%{category}|%{message}" \
        QT_LOGGING_RULES="quorvel.*.info=true;quorvel.*.warning=true${HOST_LOG_RULES[$h]:+;${HOST_LOG_RULES[$h]}}"
}

# Runs a command on a host's display, in its namespace.
on_host() { local h=$1; shift; in_ns "$h" $(host_env "$h") "$@"; }

# The same in the background; the process is ended at clean-up. (ip execs the
# command, so $! is the command itself.)
bg_on_host()
{
    local h=$1; shift
    ip netns exec "$(ns "$h")" $(host_env "$h") "$@" >/dev/null 2>&1 &
    E2E_EXTRA_PIDS+=($!)
}

e2e_start_program()
{
    local h=$1 root="$E2E_WORK/$1"
    # The program is PID 1 of its own namespace: when it dies, everything it
    # started dies with it.
    ip netns exec "$(ns "$h")" unshare --pid --fork --mount-proc $(host_env "$h") "$root/app/quorvel" \
        >"$root/stdout.log" 2>"$root/stderr.log" &
    HOST_PID[$h]=$!
}

# The program's own process (the child of unshare) as seen from here.
program_pid()
{
    local h=$1 child
    child=$(cat "/proc/${HOST_PID[$h]}/task/${HOST_PID[$h]}/children" 2>/dev/null | awk '{print $1}')
    echo "$child"
}

# e2e_host NAME DEVICENAME FOUNDOUT: everything for one running host.
e2e_host()
{
    e2e_host_prepare "$@"
    e2e_start_display "$1"
    e2e_start_program "$1"
    e2e_log "host $1 (${HOST_ADDR[$1]}) on display ${HOST_DISPLAY[$1]}"
}

# A running (not zombie) process.
process_runs()
{
    local state
    # One read: a process may go between a look at its file and the read.
    state=$(awk '{ sub(/.*\) /, ""); print $1 }' "/proc/$1/stat" 2>/dev/null) && [ -n "$state" ] && [ "$state" != Z ]
}
process_ended() { ! process_runs "$1"; }

# e2e_reap_host HOST DEADLINE: waits until DEADLINE (in SECONDS) for the host's
# program, told to end, to do so; past it the program is killed, which is a
# fault of the program and logged as one. Its exit status is left in
# HOST_STATUS[HOST] (143 had the signal killed it).
e2e_reap_host()
{
    local h=$1 deadline=$2 pid status=0
    [ -n "${HOST_PID[$h]:-}" ] || return 0
    while process_runs "${HOST_PID[$h]}" && ((SECONDS < deadline)); do sleep 0.1; done
    if process_runs "${HOST_PID[$h]}"; then
        pid=$(program_pid "$h")
        e2e_log "FAULT: the program of host $h (pid ${pid:-unknown}) did not end within $E2E_STOP_S s of SIGTERM: killed"
        E2E_KILLED+=("$h")
        # The program is the first process of its PID namespace: everything in it goes too.
        [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
        kill -KILL "${HOST_PID[$h]}" 2>/dev/null || true
    fi
    wait "${HOST_PID[$h]}" 2>/dev/null || status=$?
    HOST_STATUS[$h]=$status
    unset "HOST_PID[$h]"
}

# e2e_stop_host HOST: ends the host's program as a logout does, and waits for it.
e2e_stop_host()
{
    local h=$1 pid
    pid=$(program_pid "$h")
    [ -z "$pid" ] || kill -TERM "$pid" 2>/dev/null || true
    e2e_reap_host "$h" $((SECONDS + E2E_STOP_S))
}

# The program's own log lines of every host, the last ones first to go. What
# the liveness checks heard (debug lines every 3 s, where a host logs them)
# would crowd out the rest: only the last two of those follow.
e2e_dump_logs()
{
    local h heard='|heard under the id of'
    for h in "${!HOST_PID[@]}"; do
        echo "--- $h (${HOST_ADDR[$h]}): the last lines of its log"
        grep '|quorvel\.' "$E2E_WORK/$h/stderr.log" 2>/dev/null | grep -vF "$heard" | tail -n "${1:-20}"
        grep -F "$heard" "$E2E_WORK/$h/stderr.log" 2>/dev/null | tail -n 2
    done
}

# Stops every host (programs, helpers, displays) and removes their namespaces;
# their folders stay. Hosts built afterwards start afresh under the same names.
e2e_hosts_down()
{
    local h pid n deadline=$((SECONDS + E2E_STOP_S))
    # All programs told at once, as a logout tells them; each ends as its own
    # quit does.
    for h in "${!HOST_PID[@]}"; do
        pid=$(program_pid "$h")
        [ -z "$pid" ] || kill -TERM "$pid" 2>/dev/null || true
    done
    for h in "${!HOST_PID[@]}"; do e2e_reap_host "$h" "$deadline"; done
    for pid in "${E2E_EXTRA_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for h in "${!HOST_XPID[@]}"; do kill "${HOST_XPID[$h]}" 2>/dev/null || true; wait "${HOST_XPID[$h]}" 2>/dev/null || true; done
    for n in "${E2E_NAMESPACES[@]}"; do ip netns del "$n" 2>/dev/null || true; done
    HOST_PID=() HOST_XPID=() HOST_DISPLAY=() HOST_ADDR=() HOST_STATUS=() HOST_LOG_RULES=()
    E2E_NAMESPACES=() E2E_EXTRA_PIDS=()
}

e2e_cleanup()
{
    e2e_hosts_down
    if [ -z "${E2E_KEEP:-}" ]; then rm -rf "$E2E_WORK"; fi
}

# --- looking at the screens ---------------------------------------------------

# shot HOST FILE: the host's whole display as PNG.
shot() { on_host "$1" import -silent -window root "$2"; }

# psnr A B [x y w h]: dB of B (scaled to A's size) against A, optionally over a rectangle of A.
psnr() { "$E2E_TOOL" psnr "$@"; }

# find_colour FILE RRGGBB: "x y" of the centre of the pixels of that colour, or nothing.
find_colour() { "$E2E_TOOL" find "$1" "$2" 2>/dev/null || true; }

# wait_until SECONDS COMMAND...: polls the command every 0.2 s (after it ran).
wait_until()
{
    local limit=$1; shift
    local end=$((SECONDS + limit))
    while ((SECONDS < end)); do
        if "$@"; then return 0; fi
        sleep 0.2
    done
    "$@"
}

# A window of the host whose title matches, visible.
has_window() { on_host "$1" xdotool search --onlyvisible --name "$2" >/dev/null 2>&1; }

# (No --sync: a move to where the pointer already is would wait for a motion that never comes.)
click() { on_host "$1" xdotool mousemove "$2" "$3" sleep 0.2 click 1; }
key() { on_host "$1" xdotool key "$2"; }

# screen_socket HOST: the socket file HOST's screen server listens on.
screen_socket() { echo "$E2E_WORK/$1/runtime/quorvel/qvmacsvr.rfb"; }
# handover_socket HOST: where HOST's screen server hands over connections to its scraper.
handover_socket() { echo "$E2E_WORK/$1/runtime/quorvel/qvmacsvr.conn"; }
# scraper_of QVMACSVR-PID: its scraper, behind the forwarder when the scraper
# has a network namespace of its own.
scraper_of() {
    local child
    child=$(pgrep -P "$1" 2>/dev/null | head -n 1)
    [ -n "$child" ] || return 1
    if [ "$(cat "/proc/$child/comm" 2>/dev/null)" = X0tigervnc ]; then
        echo "$child"
    else
        pgrep -P "$child" -x X0tigervnc 2>/dev/null | head -n 1
    fi
}
screen_served() { in_ns "$1" ss -Hlx 2>/dev/null | grep -qF "$(screen_socket "$1")"; }
tcp_established() { in_ns "$1" ss -Htn state established "( sport = :$2 or dport = :$2 )" 2>/dev/null; }

# e2e_shape_port HUB PORT RATE: the hub's bridge port PORT sends towards its
# host at RATE (tc's units, e.g. 2mbit) from a queue of 30 frames, and drops
# whatever finds it full, small frames as well as large ones, as a switch in
# front of a slow or busy link does. Only ever in the hub's own namespace.
e2e_shape_port()
{
    in_ns "$1" tc qdisc replace dev "$2" root handle 1: tbf rate "$3" burst 16kb latency 100ms
    in_ns "$1" tc qdisc replace dev "$2" parent 1:1 handle 10: pfifo limit 30
}

# e2e_port_drops HUB PORT: frames the shaped port has dropped so far.
e2e_port_drops()
{
    in_ns "$1" tc -s qdisc show dev "$2" | awk '/dropped/ { sub(",", "", $7); print $7; exit }'
}

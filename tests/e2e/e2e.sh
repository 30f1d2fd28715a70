#!/usr/bin/env bash
# End-to-end projection between hosts, driven as a user would.
#
# Host a (Alpha) and host c (Charlie) are senders, host b (Bravo) a receiver on
# its waiting page; each runs the real program on its own Xvfb display. Host d
# runs no program: it is a hostile host on the same link (e2etool udpattack,
# rfbattack, impersonate, spoof, flood). Cases whose fault would leave the
# hosts in a state that misleads the cases after them run on fresh hosts of
# their own (Alpha, Bravo and d). Clicks go through xdotool, and what each user
# sees is judged from screenshots: the receiver must show the sender's screen
# (PSNR against the sender's own screenshot), the sender's card must turn to its
# projecting look (the orange stop button) and back.
#
# Runs only inside a private network namespace (scripts/test.sh makes one):
#   unshare --net --mount tests/e2e/e2e.sh      with E2E_APP=build/bin
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export E2E_APP=${E2E_APP:-$here/../../build/bin}
# shellcheck source=lib.sh
source "$here/lib.sh"
set +e
e2e_require_isolation
trap e2e_cleanup EXIT

SHOTS="$E2E_WORK/shots"
mkdir -p "$SHOTS"
passed=0 failed=0
# The colours of a card's start button (plain and hovered) and stop button.
GREEN=(8DCB6D 70BE48)
ORANGE=(DB9F41 FBB03B C98A2A)
MIN_PSNR=25
# The liveness check drops a silent peer after about four 3 s rounds.
HEARTBEAT_LOSS_S=15

ok() { echo "ok - $1"; passed=$((passed + 1)); }
not_ok()
{
    echo "FAIL - $1: $2"
    e2e_dump_logs
    failed=$((failed + 1))
    E2E_KEEP=1
    e2e_log "screenshots and logs kept in $E2E_WORK"
}

# find_button HOST COLOURS...: "x y" of the host's button in one of the colours.
find_button()
{
    local h=$1; shift
    local f="$SHOTS/$h-find.png" c out
    shot "$h" "$f" || return 1
    for c in "$@"; do
        out=$(find_colour "$f" "$c" 14 | awk 'NF >= 3 {print $1, $2}')
        if [ -n "$out" ]; then echo "$out"; return 0; fi
    done
    return 1
}
has_button() { find_button "$@" >/dev/null; }

# What a host's card shows, for failure reports: the start, stop or pressed look.
card_looks()
{
    local h=$1 looks=""
    has_button "$h" "${GREEN[@]}" && looks+="start "
    has_button "$h" "${ORANGE[@]}" && looks+="stop "
    has_button "$h" 29ACE2 && looks+="pressed "
    echo "${looks:-no button}"
}

# step LABEL COMMAND...: runs the command; on failure names the step in FAILED_STEP.
step()
{
    local label=$1; shift
    "$@" && return 0
    FAILED_STEP=$label
    return 1
}
lacks_button() { ! find_button "$@" >/dev/null; }

click_button()
{
    local h=$1; shift
    local xy
    xy=$(find_button "$h" "$@") || return 1
    # shellcheck disable=SC2086
    click "$h" $xy
}

# The receiver shows the sender's screen: both screenshots agree.
shows_screen_of()
{
    local receiver=$1 sender=$2
    shot "$sender" "$SHOTS/s.png" && shot "$receiver" "$SHOTS/r.png" || return 1
    local db
    db=$(psnr "$SHOTS/s.png" "$SHOTS/r.png" | sed -n 's/psnr=//p')
    LAST_PSNR=$db
    awk -v d="$db" -v m="$MIN_PSNR" 'BEGIN { exit !(d >= m) }'
}

# The receiver is back on its own page (as in the baseline taken before).
shows_own_page()
{
    local h=$1 db
    shot "$h" "$SHOTS/own.png" || return 1
    db=$(psnr "$SHOTS/$h-baseline.png" "$SHOTS/own.png" | sed -n 's/psnr=//p')
    LAST_PSNR=$db
    awk -v d="$db" -v m="$MIN_PSNR" 'BEGIN { exit !(d >= m) }'
}

# The host's program is still running.
alive() { local pid; pid=$(program_pid "$1"); [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; }

stream_from() { tcp_established b 14132 | grep -q "${HOST_ADDR[$1]}:"; }
no_stream_from() { ! stream_from "$1"; }

# Exactly one card (Bravo's) on the sender page: the start buttons found span
# no more than one card.
one_card()
{
    shot "$1" "$SHOTS/$1-cards.png" || return 1
    find_colour "$SHOTS/$1-cards.png" "${GREEN[0]}" 14 | awk 'NF == 5 && $4 < 400 { ok = 1 } END { exit !ok }'
}

# The sending page is up: its light blue bar spans the top of the screen.
sending_page() { shot "$1" "$SHOTS/$1-page.png" && "$E2E_TOOL" find "$SHOTS/$1-page.png" 54BCE8 8 150000 >/dev/null 2>&1; }
not_sending_page() { ! sending_page "$1"; }

# Leaves the first page and comes back, which makes a sender undiscoverable
# as its settings say (a fresh start is discoverable until the first change).
# Each click waits for the page it leads to.
toggle_role()
{
    click "$1" 960 1050 && wait_until 10 not_sending_page "$1" \
        && click "$1" 960 1050 && wait_until 10 sending_page "$1"
}

# Both senders leave each other's page; each then shows Bravo's card alone.
settle_senders()
{
    local try h
    wait_until 30 has_button a "${GREEN[@]}" && wait_until 30 has_button c "${GREEN[@]}" || return 1
    toggle_role a
    toggle_role c
    for try in 1 2 3; do
        wait_until 8 one_card a && wait_until 8 one_card c && return 0
        for h in a c; do one_card "$h" || toggle_role "$h"; done
    done
    return 1
}

# The host's screen server counts as running: it has answered since its
# last start. Until then a click only gets the view-only message.
server_running() { grep -o 'screen server status: [a-z]*' "$E2E_WORK/$1/stderr.log" 2>/dev/null | tail -n 1 | grep -q running; }

start_projection()
{
    local from=$1 to=$2
    wait_until 20 has_button "$from" "${GREEN[@]}" || return 1
    wait_until 20 server_running "$from" || return 1
    click_button "$from" "${GREEN[@]}" || return 1
    wait_until 20 has_button "$from" "${ORANGE[@]}" || return 1
    wait_until 20 shows_screen_of "$to" "$from"
}

# Alpha projects to Bravo: Bravo shows Alpha's screen over Alpha's stream, and
# Alpha's card has its stop button. (A few seconds' grace for the picture.)
projecting() { wait_until 5 shows_screen_of b a && stream_from a && has_button a "${ORANGE[@]}"; }
ensure_projection() { shows_screen_of b a || start_projection a b; }
# Alpha projects to nobody, and Bravo is on its own page.
ensure_idle()
{
    if has_button a "${ORANGE[@]}"; then
        click_button a "${ORANGE[@]}" || return 1
    fi
    wait_until 15 shows_own_page b && wait_until 10 has_button a "${GREEN[@]}" && wait_until 5 no_stream_from a
}

# Bravo's card is the only one on Alpha's page and shows the stop button:
# Alpha projects to Bravo and lists no other device.
projecting_to_bravo_alone() { has_button a "${ORANGE[@]}" && lacks_button a "${GREEN[@]}"; }

# The hostile host sends one datagram under a forged source address.
spoof() { in_ns d "$E2E_TOOL" spoof "$@" >/dev/null; }

GROUP=first
# The hosts so far go, their folders kept under their group's name; the hosts
# that come up next belong to the group named.
next_group()
{
    local h
    e2e_hosts_down
    mkdir -p "$E2E_WORK/$GROUP"
    for h in a b c; do
        if [ -d "$E2E_WORK/$h" ]; then mv "$E2E_WORK/$h" "$E2E_WORK/$GROUP/"; fi
    done
    GROUP=$1
    e2e_log "fresh hosts for the next cases ($GROUP)"
}

# Alpha and Bravo come up on the link made; Alpha then lists Bravo alone.
alpha_lists_bravo()
{
    e2e_host a Alpha false
    e2e_host b Bravo true
    bg_on_host a xlogo -bg red -fg white -geometry 500x300+1300+600
    wait_until 30 has_button a "${GREEN[@]}" && wait_until 10 one_card a || return 1
    on_host a xdotool mousemove 5 5
    shot b "$SHOTS/b-baseline.png"
}

# Hosts for the cases that follow, afresh: Alpha, Bravo and the hostile host d
# on a link of their own.
fresh_hosts()
{
    next_group "$1"
    e2e_network a b d
    alpha_lists_bravo
}

# "x y w h" of the name and of the address on Alpha's card in the screenshot,
# one a line, found from its start button: the button is 3/16 of the card's
# height with its top at 49/60; the name lies from 1/48 for 1/8, the address
# from 151/240 for 3/16.
card_labels()
{
    find_colour "$1" "${GREEN[0]}" 14 | awk 'NF == 5 {
        h = $5 / 0.1875; top = $2 - $5 / 2 - h * 49 / 60; x = $1 - $4 / 2
        printf "%d %d %d %d\n", x, top + h / 48, $4, h / 8
        printf "%d %d %d %d\n", x, top + h * 151 / 240, $4, h * 3 / 16 }'
}

# Alpha's card shows the name and address of the reference screenshot's card
# (the pointer kept off it).
card_as_in()
{
    local ref=$1 rects rect db
    rects=$(card_labels "$ref")
    [ -n "$rects" ] || return 1
    on_host a xdotool mousemove 5 5
    shot a "$SHOTS/a-card.png" || return 1
    LAST_PSNR=
    while read -r rect; do
        # shellcheck disable=SC2086
        db=$(psnr "$ref" "$SHOTS/a-card.png" $rect | sed -n 's/psnr=//p')
        LAST_PSNR+="${LAST_PSNR:+/}$db"
        awk -v d="$db" 'BEGIN { exit !(d >= 30) }' || return 1
    done <<<"$rects"
}

screen_unserved() { ! screen_served a; }
# The viewer's title bar darkens the top of Alpha's picture on Bravo: hidden
# when the top rows match Alpha's screen, shown when its lowest rows (the bar
# is at least 48 high) do not. Alpha's top bar does not change meanwhile, so
# the check for the bar shown (which has 5 s to pass) shoots Bravo alone.
top_psnr()
{
    shot b "$SHOTS/r.png" || return 1
    LAST_PSNR=$(psnr "$SHOTS/s.png" "$SHOTS/r.png" "$@" | sed -n 's/psnr=//p')
    [ -n "$LAST_PSNR" ]
}
title_bar_hidden() { shot a "$SHOTS/s.png" && top_psnr 0 0 1920 45 && awk -v d="$LAST_PSNR" -v m="$MIN_PSNR" 'BEGIN { exit !(d >= m) }'; }
title_bar_shown() { top_psnr 0 40 1920 6 && awk -v d="$LAST_PSNR" 'BEGIN { exit !(d < 15) }'; }
# Bravo's picture differs from Alpha's screen (turned, or gone).
picture_changed() { ! shows_screen_of b a; }

# log_count HOST TEXT: the program's log lines on the host that hold TEXT.
log_count() { grep -cF -- "$2" "$E2E_WORK/$1/stderr.log" 2>/dev/null; }
# log_grew HOST TEXT COUNT: more such lines than COUNT.
log_grew() { (($(log_count "$1" "$2") > $3)); }

# sleep_until START SECONDS: sleeps until SECONDS have passed since START.
sleep_until() { local left=$(($1 + $2 - SECONDS)); ((left <= 0)) || sleep "$left"; }

# The flood's report: every probed program answered, never silent over 2 s.
probes_answered()
{
    awk '/^probe / { n++; gap = $4; sub("longest-gap=", "", gap); if (gap + 0 > 2.0 || $3 == "answers=0") bad++ }
         END { exit !(n == 2 && !bad) }' "$1"
}

# --- set-up -------------------------------------------------------------------
e2e_network a b c d
e2e_host a Alpha false
e2e_host b Bravo true
e2e_host c Charlie false
settle_senders || { not_ok setup "the senders still list each other"; exit 1; }
# Something on each sender's screen that the other lacks.
bg_on_host a xlogo -bg red -fg white -geometry 500x300+1300+600
bg_on_host c xlogo -bg blue -fg yellow -geometry 500x300+300+600
wait_until 20 has_button a "${GREEN[@]}" || { not_ok setup "no receiver card on Alpha"; exit 1; }
shot b "$SHOTS/b-baseline.png"

# --- cases --------------------------------------------------------------------
name="projection started from the sender's card shows its screen on the receiver"
if start_projection a b && stream_from a; then
    ok "$name (psnr $LAST_PSNR)"
else
    not_ok "$name" "psnr ${LAST_PSNR:-none}"
fi

name="a stranger's stream is refused and the projection goes on"
# The relay closes the stranger's connection at once: the read ends with EOF
# or a reset, not with its time-out (status above 128).
if in_ns c timeout 8 bash -c "exec 3<>/dev/tcp/${HOST_ADDR[b]}/14132 || exit 1; read -t 4 -r _ <&3; rc=\$?; ((rc > 0 && rc <= 128))" \
    && wait_until 5 no_stream_from c && stream_from a && shows_screen_of b a && has_button a "${ORANGE[@]}"; then
    ok "$name"
else
    not_ok "$name" "psnr ${LAST_PSNR:-none}"
fi

name="a hostile host's flood of malformed and forged datagrams leaves the projection running"
start=$SECONDS
report=$(in_ns d timeout 30 "$E2E_TOOL" udpattack 5 "${HOST_ADDR[a]}" "${HOST_ADDR[b]}" | tr '\n' ' ')
if alive a && alive b && stream_from a && wait_until 10 shows_screen_of b a \
    && wait_until 5 has_button a "${ORANGE[@]}"; then
    ok "$name (${report}in $((SECONDS - start)) s)"
else
    cp "$SHOTS/a-find.png" "$SHOTS/flood-alpha.png" 2>/dev/null
    not_ok "$name" "alive a: $(alive a && echo yes), alive b: $(alive b && echo yes), stream: $(stream_from a && echo yes), psnr ${LAST_PSNR:-none}, $report"
fi

name="stop from the sender's card closes the receiver's viewer"
if click_button a "${ORANGE[@]}" && wait_until 15 shows_own_page b && wait_until 10 has_button a "${GREEN[@]}" \
    && wait_until 5 no_stream_from a; then
    ok "$name"
else
    not_ok "$name" "psnr ${LAST_PSNR:-none}"
fi

name="a hostile sender's malicious streams end in the receiver's own page"
# A device of its own, announced to Bravo alone, asks for a share and serves a
# broken RFB stream; Bravo's viewer must drop it (or let go at a Stop) and
# Bravo's page must come back each time.
start=$SECONDS
results=() failures=()
for mode in huge zrle tight stall; do
    result=$(in_ns d timeout 30 "$E2E_TOOL" rfbattack "${HOST_ADDR[b]}" "$mode" 3)
    results+=("$mode: ${result:-nothing}")
    case $result in
    closed | closed-after-stop) ;;
    *) failures+=("$mode: ${result:-no result}") ;;
    esac
    if ! alive b; then failures+=("$mode: Bravo died"); break; fi
    wait_until 10 shows_own_page b || failures+=("$mode: no page after it (psnr ${LAST_PSNR:-none})")
done
if ((${#failures[@]} == 0)); then
    ok "$name (${results[*]}; $((SECONDS - start)) s)"
else
    not_ok "$name" "${failures[*]}"
fi

# close_by_title_bar: closes Bravo's viewer with its title bar's close button.
# A click on the picture brings the bar back; it hides 5 s after it showed (the
# program's own delay). On a loaded machine the click on the close button may
# come after that and land on the picture, which only shows the bar again: the
# viewer is then still open, and the button is clicked again from a bar seen
# shown. A button that does not close fails every time.
close_by_title_bar()
{
    local try
    for try in 1 2 3; do
        wait_until 2 title_bar_shown || { click b 960 540 && wait_until 4 title_bar_shown; } || return 1
        click b 1855 30
        wait_until 15 shows_own_page b && return 0
        shows_screen_of b a || return 1
    done
    return 1
}

name="the receiver's close button ends the projection on both sides"
if start_projection a b; then
    FAILED_STEP=
    if step "the title bar hidden" wait_until 15 title_bar_hidden \
        && step "the close button, then Bravo's own page" close_by_title_bar \
        && step "Alpha's start button" wait_until 15 has_button a "${GREEN[@]}"; then
        ok "$name"
    else
        not_ok "$name" "no $FAILED_STEP (psnr ${LAST_PSNR:-none})"
    fi
else
    not_ok "$name" "the projection did not start"
fi

name="a second sender takes over the receiver"
if start_projection a b; then
    FAILED_STEP=
    if step "Charlie's start button" wait_until 20 has_button c "${GREEN[@]}" \
        && step "click on it" click_button c "${GREEN[@]}" \
        && step "Charlie's screen on Bravo" wait_until 25 shows_screen_of b c \
        && step "Charlie's stop button" wait_until 10 has_button c "${ORANGE[@]}" \
        && step "Alpha's start button" wait_until 15 has_button a "${GREEN[@]}" \
        && step "Alpha's stream closed" wait_until 5 no_stream_from a \
        && step "Charlie's stream" stream_from c; then
        # The two senders' screens differ, so the picture is Charlie's alone.
        shot a "$SHOTS/alpha.png"
        other=$(psnr "$SHOTS/alpha.png" "$SHOTS/r.png" | sed -n 's/psnr=//p')
        if awk -v a="$LAST_PSNR" -v b="$other" 'BEGIN { exit !(a > b) }'; then
            ok "$name (psnr $LAST_PSNR against Charlie, $other against Alpha)"
        else
            not_ok "$name" "the picture matches Alpha ($other) as well as Charlie ($LAST_PSNR)"
        fi
    else
        cp "$SHOTS/a-find.png" "$SHOTS/takeover-alpha.png" 2>/dev/null
        cp "$SHOTS/c-find.png" "$SHOTS/takeover-charlie.png" 2>/dev/null
        not_ok "$name" "no $FAILED_STEP (psnr ${LAST_PSNR:-none}; Alpha shows: $(card_looks a), Charlie: $(card_looks c))"
    fi
else
    not_ok "$name" "the first projection did not start"
fi

name="a sender killed mid-projection: the receiver's page returns"
if shows_screen_of b c || start_projection c b; then
    kill -KILL "$(program_pid c)"
    start=$SECONDS
    if wait_until "$HEARTBEAT_LOSS_S" shows_own_page b; then
        ok "$name (after $((SECONDS - start)) s)"
    else
        not_ok "$name" "psnr ${LAST_PSNR:-none}"
    fi
else
    not_ok "$name" "no projection from Charlie"
fi

name="a local process on the receiver that connects to the viewer's port leaves the projection running"
if ensure_projection; then
    # Holds the connection open without a word, as long as the check lasts.
    refusals=$(log_count b "refused a local connection")
    in_ns b timeout 20 bash -c 'exec 3<>/dev/tcp/127.0.0.1/14131 || exit 1; sleep 15' &
    holder=$!
    E2E_EXTRA_PIDS+=("$holder")
    FAILED_STEP=
    if step "Bravo's relay refusing the connection" wait_until 10 log_grew b "refused a local connection" "$refusals" \
        && step "the connection held" kill -0 "$holder" 2>/dev/null \
        && step "the projection still showing" projecting; then
        ok "$name (psnr $LAST_PSNR)"
    else
        not_ok "$name" "no $FAILED_STEP (psnr ${LAST_PSNR:-none}; Alpha shows: $(card_looks a))"
    fi
    kill "$holder" 2>/dev/null
else
    not_ok "$name" "the projection did not start"
fi

name="control records from the sender's address turn the picture by quarter turns only"
# Under the sender's own id and address (forged by the hostile host): angles
# that no card sends leave the picture as it is, while a quarter turn and
# back still work, which shows that the forged records arrive.
if ensure_projection; then
    FAILED_STEP=
    # An ignored angle changes nothing to wait for: a short grace for each.
    if step "the angle 45 sent" spoof "${HOST_ADDR[a]}" "${HOST_ADDR[b]}" rotate:45 && sleep 1.5 \
        && step "the picture upright after the angle 45" projecting \
        && step "the angle 2147483647 sent" spoof "${HOST_ADDR[a]}" "${HOST_ADDR[b]}" rotate:2147483647 && sleep 1.5 \
        && step "the picture upright after the angle 2147483647" projecting \
        && step "the angle -90 sent" spoof "${HOST_ADDR[a]}" "${HOST_ADDR[b]}" rotate:-90 \
        && step "the picture turned by -90" wait_until 5 picture_changed \
        && step "the angle 90 sent" spoof "${HOST_ADDR[a]}" "${HOST_ADDR[b]}" rotate:90 \
        && step "the picture upright again" projecting; then
        ok "$name"
    else
        cp "$SHOTS/r.png" "$SHOTS/rotation-bravo.png" 2>/dev/null
        not_ok "$name" "no $FAILED_STEP (psnr ${LAST_PSNR:-none})"
    fi
else
    not_ok "$name" "the projection did not start"
fi

name="a sender whose screen server was killed projects again within 15 s"
scraper=$(scraper_of "$(pgrep -P "$(program_pid a)" -x qvmacsvr)")
if ensure_idle && [ -n "$scraper" ]; then
    answers=$(log_count a "screen server answers again")
    kill -KILL "$scraper"
    start=$SECONDS
    FAILED_STEP=
    # The user tries once the server is back and the program has heard it.
    if step "the server gone" wait_until 3 screen_unserved \
        && step "the server back within 15 s" wait_until $((15 - (SECONDS - start))) screen_served a \
        && step "the server heard by the program" wait_until 5 log_grew a "screen server answers again" "$answers" \
        && back=$((SECONDS - start)) \
        && step "a projection from the card" start_projection a b; then
        ok "$name (served again after $back s)"
    else
        has_window a '^tip$' && { FAILED_STEP+=" (view-only message)"; key a Return; }
        not_ok "$name" "no $FAILED_STEP (psnr ${LAST_PSNR:-none})"
    fi
else
    not_ok "$name" "no idle sender with a screen server (server: ${scraper:-none})"
fi

name="without its screen server a sender is refused in view-only mode"
# The program brings a dead server back; one that cannot start at all stays
# dead: the server's program is replaced by one that ends at once. (The case
# above may have left no server running.)
ensure_idle
cp /bin/false "$E2E_WORK/a/app/qvmacsvr.dead" && mv -f "$E2E_WORK/a/app/qvmacsvr.dead" "$E2E_WORK/a/app/qvmacsvr"
server=$(pgrep -P "$(program_pid a)" -x qvmacsvr)
[ -z "$server" ] || kill -KILL "$server"
# The controller sees each end of the server at once and starts it again, at
# once, then after a pause that doubles while no server answers (2 s, 4 s ...);
# a server that has not answered since its start never counts as running. The
# click comes once a launch of the dead program has ended; the card's button is
# found beforehand.
restarting_after() { grep -q "starting it again in $1 ms" "$E2E_WORK/a/stderr.log"; }
start_at=$(find_button a "${GREEN[@]}")
wait_until 30 restarting_after 2000
asked=$(log_count a "to receive")
# shellcheck disable=SC2086
if [ -n "$start_at" ] && click a $start_at && wait_until 10 has_window a '^tip$'; then
    shot a "$SHOTS/view-only.png"
    # The message comes instead of the request: none went out, and Bravo stays.
    if [ "$(log_count a "to receive")" -eq "$asked" ] && shows_own_page b && no_stream_from a; then
        ok "$name"
    else
        not_ok "$name" "the receiver changed, or Alpha asked it to receive"
    fi
    key a Return
else
    not_ok "$name" "no message box (start button at ${start_at:-no place found})"
fi

# --- on fresh hosts: the receiver's link drops ----------------------------------
name="the receiver's link down for 20 s: both programs live on and a new projection works"
if fresh_hosts link; then
    shot a "$SHOTS/a-card-before.png"
    FAILED_STEP=
    if step "a first projection" start_projection a b; then
        in_ns b ip link set eth0 down
        # The outage itself: longer than the liveness window, so both lose the other.
        sleep 20
        in_ns b ip link set eth0 up
        start=$SECONDS
        if step "Alpha alive" alive a && step "Bravo alive" alive b \
            && step "Bravo's card with its address on Alpha" wait_until 30 card_as_in "$SHOTS/a-card-before.png" \
            && step "a new projection" start_projection a b; then
            ok "$name (card back after $((SECONDS - start)) s)"
        fi
    fi
    if [ -n "$FAILED_STEP" ]; then
        cp "$SHOTS/a-card.png" "$SHOTS/link-alpha.png" 2>/dev/null
        not_ok "$name" "no $FAILED_STEP (psnr ${LAST_PSNR:-none}; Alpha shows: $(card_looks a))"
    fi
else
    not_ok "$name" "no hosts"
fi

# click_card_then_stop STOPFILE: the user clicks the card Alpha shows, if any
# (CLICKED says whether), and the impostor ends once Alpha has answered the
# click: it refused the contested id, or it asked a device to receive and the
# share had its time to come up.
click_card_then_stop()
{
    local asked refused
    asked=$(log_count a "to receive") refused=$(log_count a "no share with a contested id")
    click_answered() { log_grew a "to receive" "$asked" || log_grew a "no share with a contested id" "$refused"; }
    on_host a xdotool mousemove 5 5
    clicked=no
    wait_until 20 server_running a
    if has_button a "${GREEN[@]}" && click_button a "${GREEN[@]}"; then
        clicked=yes
        wait_until 10 click_answered
        if log_grew a "to receive" "$asked"; then wait_until 10 has_button a "${ORANGE[@]}"; fi
    fi
    touch "$1"
}

# --- on fresh hosts: a host that passes itself off as another ------------------
name="a host that sends the receiver's record from its own address gets no share, and the receiver comes back"
# Two hosts speak under Bravo's id: Alpha shows a card for neither while both
# do (a click on one, should it show, must earn the impostor nothing), and
# lists Bravo again once the impostor has fallen silent.
if fresh_hosts impostor; then
    report="$SHOTS/impostor.txt"
    contests=$(log_count a "contested id")
    in_ns d timeout 40 "$E2E_TOOL" impersonate "${HOST_ADDR[b]}" "${HOST_ADDR[a]}" 16 500 "$E2E_WORK/impostor.stop" \
        >"$report" 2>&1 &
    impostor=$!
    E2E_EXTRA_PIDS+=("$impostor")
    # The user looks once Alpha has heard the impostor beside Bravo.
    wait_until 15 log_grew a "contested id" "$contests" || e2e_log "Alpha logged no contest"
    click_card_then_stop "$E2E_WORK/impostor.stop"
    wait "$impostor"
    result=$(tr '\n' ' ' <"$report")
    FAILED_STEP=
    step "records sent by the impostor" grep -q 'records=[1-9]' "$report" \
        && step "silence towards the impostor" grep -q 'share-records=0 streams=0 stream-bytes=0' "$report" \
        && step "Alpha's screen on Bravo once the impostor is silent" start_projection a b
    if [ -z "$FAILED_STEP" ]; then
        ok "$name (card clicked: $clicked; $result)"
    else
        not_ok "$name" "no $FAILED_STEP (psnr ${LAST_PSNR:-none}; impostor: $result)"
    fi
else
    not_ok "$name" "no hosts"
fi

# --- on fresh hosts: an impostor that floods the sender ---------------------------
name="an impostor flooding the sender under the receiver's id gets no share request and no stream"
# The hostile host sends Bravo's record and heartbeats under Bravo's id to
# Alpha as fast as it can for 30 s, into a LAN socket shrunk for the case,
# while Alpha's program runs a tenth of each second as on a busy machine: the
# socket overflows, and Bravo's own datagrams are dropped beside the flood's.
# Silence heard through an overflowing socket proves nothing, so the id must
# not move to the impostor (it did, and the clicks asked the impostor to
# receive): the user clicks the card whenever one shows, and the impostor gets
# nothing. Once the flood ends, Bravo projects.
lan_drops() { in_ns a awk 'NR > 1 && $2 ~ /:3732$/ { print $NF; exit }' /proc/net/udp; }
if fresh_hosts floodimpostor; then
    report="$SHOTS/flood-impostor.txt"
    stopfile="$E2E_WORK/flood-impostor.stop"
    FAILED_STEP=
    drops=$(lan_drops) unheard=$(log_count a "silence not counted")
    if step "Alpha's LAN socket shrunk" "$E2E_TOOL" rcvbuf "$(program_pid a)" 14130 4096 >/dev/null; then
        in_ns d timeout 60 "$E2E_TOOL" impersonate "${HOST_ADDR[b]}" "${HOST_ADDR[a]}" 30 500 "$stopfile" 3 \
            >"$report" 2>&1 &
        impostor=$!
        E2E_EXTRA_PIDS+=("$impostor")
        clicks=0 busy=
        if step "the flood started" wait_until 10 grep -q '^sending' "$report"; then
            end=$((SECONDS + 30))
            pid=$(program_pid a)
            (
                while ((SECONDS < end)); do
                    kill -STOP "$pid"
                    sleep 0.9
                    kill -CONT "$pid"
                    sleep 0.1
                done
            ) &
            busy=$!
            while ((SECONDS < end)); do
                asked=$(log_count a "to receive") refused=$(log_count a "no share with a contested id")
                click_answered() { log_grew a "to receive" "$asked" || log_grew a "no share with a contested id" "$refused"; }
                if has_button a "${GREEN[@]}" && click_button a "${GREEN[@]}"; then
                    clicks=$((clicks + 1))
                    wait_until 10 click_answered
                    on_host a xdotool mousemove 5 5
                fi
                sleep 1
            done
        fi
        touch "$stopfile"
        wait "$impostor"
        [ -z "${busy:-}" ] || wait "$busy"
        "$E2E_TOOL" rcvbuf "$(program_pid a)" 14130 1048576 >/dev/null
        result=$(tr '\n' ' ' <"$report")
        if [ -z "$FAILED_STEP" ]; then
            step "datagrams dropped on Alpha's LAN socket" [ "$(lan_drops)" -gt "${drops:-0}" ] \
                && step "silence not counted while they were" log_grew a "silence not counted" "$unheard" \
                && step "records sent by the impostor" grep -q 'records=[1-9]' "$report" \
                && step "silence towards the impostor" grep -q 'share-records=0 streams=0 stream-bytes=0' "$report" \
                && step "Bravo's card once the impostor no longer counts as out-talking it" \
                    wait_until 60 has_button a "${GREEN[@]}" \
                && step "Alpha's screen on Bravo once the flood is over" start_projection a b
        fi
    fi
    if [ -z "$FAILED_STEP" ]; then
        ok "$name (clicks on a card: $clicks; drops: $(($(lan_drops) - ${drops:-0})); $result)"
    else
        not_ok "$name" "no $FAILED_STEP (psnr ${LAST_PSNR:-none}; clicks $clicks; drops $(($(lan_drops) - ${drops:-0})); impostor: ${result:-none})"
    fi
else
    not_ok "$name" "no hosts"
fi

# --- on fresh hosts: datagrams under the peers' source addresses -----------------
name="forged arrivals and records under fresh ids from the peers' addresses leave the projection running"
# From the sender's address to the receiver, then from the receiver's to the
# sender; the fresh ids fall silent and are lost within the 20 s, which the
# forged device's card leaving Alpha's page shows. (Fresh hosts: an impostor
# that was believed above leaves Bravo's card pointing at itself.)
if fresh_hosts forgery && start_projection a b; then
    start=$SECONDS
    FAILED_STEP=
    # Bravo shows nothing for the forgeries that reach it; the check 20 s on
    # judges their effect. Alpha lists the forged device from Bravo's address.
    if step "the forgeries from Alpha's address sent" spoof "${HOST_ADDR[a]}" "$E2E_NET.255" arrival \
        && spoof "${HOST_ADDR[a]}" "${HOST_ADDR[b]}" record \
        && step "the projection after the forgeries from Alpha's address" projecting \
        && step "the forgeries from Bravo's address sent" spoof "${HOST_ADDR[b]}" "$E2E_NET.255" arrival \
        && spoof "${HOST_ADDR[b]}" "${HOST_ADDR[a]}" record \
        && step "the forged device's card on Alpha" wait_until 10 has_button a "${GREEN[@]}" \
        && step "the projection after the forgeries from Bravo's address" projecting \
        && sleep_until "$start" 20 \
        && step "the projection 20 s later" projecting \
        && step "the forged device gone from Alpha's page" wait_until 10 projecting_to_bravo_alone; then
        ok "$name"
    else
        not_ok "$name" "no $FAILED_STEP (psnr ${LAST_PSNR:-none}; Alpha shows: $(card_looks a))"
    fi
else
    not_ok "$name" "no hosts, or the projection did not start"
fi

# --- on fresh hosts: a flood of new devices --------------------------------------
name="a flood of 3,000 new devices leaves the projection running, the page clean and the programs answering"
if fresh_hosts flood && start_projection a b; then
    report="$SHOTS/flood.txt"
    # 200 a second for 15 s, to Alpha and to the whole link; probes of both
    # programs go on until 20 s after the flood.
    in_ns d timeout 60 "$E2E_TOOL" flood "${HOST_ADDR[a]}" "$E2E_NET.255" 3000 200 20 "${HOST_ADDR[a]}" "${HOST_ADDR[b]}" \
        >"$report" 2>&1 &
    flooder=$!
    E2E_EXTRA_PIDS+=("$flooder")
    FAILED_STEP=
    if step "the end of the flood" wait_until 30 grep -q '^sent=' "$report"; then
        over=$SECONDS
        step "Bravo alone on Alpha's page within 30 s" wait_until 30 projecting_to_bravo_alone
        clean=$((SECONDS - over))
        sleep_until "$over" 20
        [ -n "$FAILED_STEP" ] || step "the projection 20 s after the flood" projecting
    fi
    wait "$flooder"
    result=$(tr '\n' ' ' <"$report")
    [ -n "$FAILED_STEP" ] || step "probes answered with no gap over 2 s" probes_answered "$report"
    if [ -z "$FAILED_STEP" ]; then
        ok "$name (page clean after ${clean} s; $result)"
    else
        cp "$SHOTS/a-find.png" "$SHOTS/flood-devices-alpha.png" 2>/dev/null
        not_ok "$name" "no $FAILED_STEP (psnr ${LAST_PSNR:-none}; Alpha shows: $(card_looks a); $result)"
    fi
else
    not_ok "$name" "no hosts, or the projection did not start"
fi

# --- on fresh hosts: an impostor heard before the sender starts -------------------
name="an impostor heard before the sender starts gets no share request and no stream"
# The impostor learns Bravo's record and sends it to Alpha's address every
# 5 ms from before Alpha's program starts. So that Alpha surely hears it
# first, Bravo's link is down until Alpha shows the impostor's card; then
# Bravo is heard too. Alpha must not take the impostor for Bravo: the user
# clicks Bravo's card if one shows, and the impostor gets nothing. Once it
# falls silent, Bravo is listed and projects.
lan_port_bound() { in_ns "$1" ss -Hlun "sport = :14130" 2>/dev/null | grep -q .; }
early_impostor_hosts()
{
    next_group early-impostor
    e2e_network a b d
    e2e_host b Bravo true
    wait_until 30 lan_port_bound b || return 1
    in_ns d timeout 90 "$E2E_TOOL" impersonate "${HOST_ADDR[b]}" "${HOST_ADDR[a]}" 45 5 "$E2E_WORK/early-impostor.stop" \
        >"$report" 2>&1 &
    impostor=$!
    E2E_EXTRA_PIDS+=("$impostor")
    wait_until 10 grep -q '^sending' "$report" || return 1
    in_ns b ip link set eth0 down
    e2e_host a Alpha false
    bg_on_host a xlogo -bg red -fg white -geometry 500x300+1300+600
    # Alpha lists the impostor, the only device it has heard: its card shows
    # or, since it says far more than a device does, the id is contested.
    wait_until 40 eval 'has_button a "${GREEN[@]}" || log_grew a "out-talked a device under its own id" 0' || return 1
    in_ns b ip link set eth0 up
}
report="$SHOTS/early-impostor.txt"
if early_impostor_hosts; then
    # The user looks once Bravo's heartbeats have reached Alpha beside the impostor's.
    wait_until 20 log_grew a "contested id" 0 || e2e_log "Alpha logged no contest"
    click_card_then_stop "$E2E_WORK/early-impostor.stop"
    wait "$impostor"
    result=$(tr '\n' ' ' <"$report")
    FAILED_STEP=
    step "records sent by the impostor" grep -q 'records=[1-9]' "$report" \
        && step "silence towards the impostor (card clicked: $clicked)" \
            grep -q 'share-records=0 streams=0 stream-bytes=0' "$report" \
        && step "Bravo's card once the impostor counts as lost" wait_until 40 has_button a "${GREEN[@]}" \
        && step "Alpha's screen on Bravo once the impostor is silent" start_projection a b
    if [ -z "$FAILED_STEP" ]; then
        ok "$name (card clicked: $clicked; $result)"
    else
        not_ok "$name" "no $FAILED_STEP (psnr ${LAST_PSNR:-none}; impostor: $result)"
    fi
else
    not_ok "$name" "no hosts, or no impostor ($(tr '\n' ' ' <"$report" 2>/dev/null))"
fi

# --- on fresh hosts: another local user holds the receiver's ports ---------------
name="another user who holds the receiver's ports first learns nothing from it and gets nothing, then it receives"
# A process of another user on Bravo's host binds Bravo's address and the
# link's broadcast address on the LAN port, with address reuse, and listens on
# Bravo's address at the relay port, all before Bravo's program starts. While
# Bravo lacks its ports it says nothing under its id: nothing of Bravo's
# reaches the squatter, which therefore cannot speak for Bravo, and Alpha has
# no card of Bravo's to click (should one show, the click must earn the
# squatter nothing). Once the squatter has left, Bravo takes its ports back,
# is listed and shows Alpha's screen.
report="$SHOTS/squat.txt"
squatted_hosts()
{
    next_group squat
    e2e_network a b
    e2e_host a Alpha false
    bg_on_host a xlogo -bg red -fg white -geometry 500x300+1300+600
    # It ends when its input ends: it may reach none of our files.
    coproc SQUAT { in_ns b timeout 240 setpriv --reuid=65534 --regid=65534 --clear-groups -- \
        "$E2E_TOOL" squat "${HOST_ADDR[b]}" "$E2E_NET.255" Bravo 200 >"$report" 2>&1; }
    squatter=$SQUAT_PID
    E2E_EXTRA_PIDS+=("$squatter")
    wait_until 10 grep -q '^holding' "$report" || return 1
    e2e_host b Bravo true
    wait_until 30 log_grew b "cannot receive" 0
}
if squatted_hosts; then
    # Two tries of the ports later Bravo would long since have arrived and
    # sent heartbeats (every 0.6 s), had it said anything.
    wait_until 30 log_grew b "still cannot receive" 1 || e2e_log "Bravo tried its ports no second time"
    click_card_then_stop "$E2E_WORK/squat.clicked"
    eval "exec ${SQUAT[1]}>&-"
    wait "$squatter"
    result=$(tr '\n' ' ' <"$report")
    FAILED_STEP=
    if step "nothing from Bravo, no share request and no stream at the squatter (card clicked: $clicked)" \
            grep -q 'own-datagrams=0 share-records=0 streams=0 stream-bytes=0' "$report" \
        && step "Bravo holding its ports once the squatter has left" wait_until 20 log_grew b "receiving again" 0 \
        && step "Alpha's screen on Bravo" start_projection a b; then
        ok "$name (card clicked: $clicked; $result)"
    else
        not_ok "$name" "no $FAILED_STEP (psnr ${LAST_PSNR:-none}; squatter: $result)"
    fi
else
    not_ok "$name" "no hosts, or no squatter ($(tr '\n' ' ' <"$report" 2>/dev/null))"
fi

# --- on fresh hosts: the receiver's user logs out ---------------------------------
name="a receiver ended by SIGTERM mid-projection says goodbye: its card leaves the sender at once, its screen server ends"
# A logout sends SIGTERM. Bravo ends as its own quit does: it closes its viewer,
# stops its screen server and sends its departure, so Alpha drops its card long
# before a silent peer's 15 s are up.
no_card() { lacks_button a "${GREEN[@]}" && lacks_button a "${ORANGE[@]}"; }
if fresh_hosts logout; then
    FAILED_STEP=
    server=$(pgrep -P "$(program_pid b)" -x qvmacsvr)
    if step "Bravo's screen server" [ -n "$server" ] && step "a projection to Bravo" start_projection a b; then
        kill -TERM "$(program_pid b)"
        start=$SECONDS
        if step "Bravo's card gone from Alpha within 8 s" wait_until 8 no_card \
            && gone=$((SECONDS - start)) \
            && step "Bravo's program ended by itself" e2e_stop_host b \
            && step "Bravo's exit status 0" [ "${HOST_STATUS[b]}" = 0 ] \
            && step "Bravo's screen server ended" process_ended "$server"; then
            ok "$name (card gone after $gone s)"
        fi
    fi
    [ -z "$FAILED_STEP" ] || not_ok "$name" "no $FAILED_STEP (Alpha shows: $(card_looks a); Bravo's status: ${HOST_STATUS[b]:-running})"
else
    not_ok "$name" "no hosts"
fi

# --- on fresh hosts: the sender's display goes away mid-projection -----------------
# A logout may end the X server before the program hears SIGTERM, or with it.
# Alpha ends with status 0 or 1, never by a crash, its screen server with it,
# and Bravo, which loses the stream, goes back to its own page.
ended_cleanly() { [ "$1" = 0 ] || [ "$1" = 1 ]; }
display_gone_case()
{
    local run=$1 also=$2 program server
    local name="the display of a projecting sender ended$also (run $run): it ends without a crash, its screen server with it, the receiver back on its page"
    if ! fresh_hosts "display-gone-$run"; then
        not_ok "$name" "no hosts"
        return
    fi
    FAILED_STEP=
    program=$(program_pid a)
    server=$(pgrep -P "$program" -x qvmacsvr)
    if step "Alpha's screen server" [ -n "$server" ] && step "a projection to Bravo" start_projection a b; then
        kill -TERM "${HOST_XPID[a]}"
        [ -z "$also" ] || kill -TERM "$program"
        wait "${HOST_XPID[a]}" 2>/dev/null
        unset "HOST_XPID[a]"
        e2e_reap_host a $((SECONDS + E2E_STOP_S))
        if step "Alpha's exit status 0 or 1" ended_cleanly "${HOST_STATUS[a]}" \
            && step "Alpha's screen server ended" process_ended "$server" \
            && step "Bravo back on its page" wait_until 20 shows_own_page b; then
            ok "$name (status ${HOST_STATUS[a]})"
        fi
    fi
    [ -z "$FAILED_STEP" ] || not_ok "$name" "no $FAILED_STEP (Alpha's status: ${HOST_STATUS[a]:-running})"
}
display_gone_case 1 ""
display_gone_case 2 ", and the program told to end with it"

# --- on fresh hosts behind a slow switch port: a host congests the link to the sender ---
name="a host that congests the sender's link and out-talks the receiver under its id gets no share request and no stream"
# Alpha hangs off a switch (host s, which runs no program) whose port towards
# Alpha sends at 1 Mbit/s and drops what its short queue cannot hold. The
# hostile host d floods Alpha's UDP port 9, where nothing listens, so Alpha's
# system drops the flood before any socket and the program's LAN socket drops
# nothing; on the way most frames towards Alpha are lost, Bravo's heartbeats
# and answers among them. Meanwhile d speaks under Bravo's id at about 800
# datagrams a second. Silence on such a link proves nothing while someone
# out-talks the device: the id must not move to d (it did after two checks,
# and the user's click sent the screen there). The user clicks the card
# whenever one shows; d gets no share request and no stream, and once the
# flood is over Bravo projects.
CONGEST_SECONDS=40
congested_hosts()
{
    next_group congested
    e2e_network s a b d
    e2e_shape_port s va 1mbit
    alpha_lists_bravo
}
# listed_at ADDRESS: Alpha has listed Bravo's id at ADDRESS (it has logged a
# contest with ADDRESS as the listed side, or a move there).
listed_at() { grep -qE "contested id: heard from \"$1\"|id moved from \"[^\"]*\" to \"$1\"" "$E2E_WORK/a/stderr.log"; }
# click_shown_cards_until END: until SECONDS reaches END, the user clicks
# Alpha's card whenever one shows (once a second), each time until Alpha has
# answered the click; CLICKS counts them.
click_shown_cards_until()
{
    local asked refused
    clicks=0
    while ((SECONDS < $1)); do
        asked=$(log_count a "to receive") refused=$(log_count a "no share with a contested id")
        if has_button a "${GREEN[@]}" && click_button a "${GREEN[@]}"; then
            clicks=$((clicks + 1))
            wait_until 10 eval 'log_grew a "to receive" "$asked" || log_grew a "no share with a contested id" "$refused"'
            on_host a xdotool mousemove 5 5
        fi
        sleep 1
    done
}
if congested_hosts; then
    report="$SHOTS/congest-impostor.txt" flood="$SHOTS/congest-flood.txt"
    stopfile="$E2E_WORK/congest.stop"
    FAILED_STEP=
    out_talked=$(log_count a "out-talked the device at") dropped=$(e2e_port_drops s va)
    # 2,000 datagrams of 1,400 bytes a second, twenty times what the port
    # passes: it loses about 19 of 20 frames towards Alpha.
    in_ns d timeout 90 "$E2E_TOOL" congest "${HOST_ADDR[a]}" "$CONGEST_SECONDS" 2000 1400 "$stopfile" >"$flood" 2>&1 &
    E2E_EXTRA_PIDS+=($!)
    flooder=$!
    # 400 record+heartbeat pairs a second, besides heartbeats and answers as Bravo's.
    in_ns d timeout 90 "$E2E_TOOL" impersonate "${HOST_ADDR[b]}" "${HOST_ADDR[a]}" "$CONGEST_SECONDS" 1000 "$stopfile" @400 \
        >"$report" 2>&1 &
    impostor=$!
    E2E_EXTRA_PIDS+=("$impostor")
    clicks=0
    if step "the impostor started" wait_until 10 grep -q '^sending' "$report"; then
        click_shown_cards_until $((SECONDS + CONGEST_SECONDS - 2))
    fi
    touch "$stopfile"
    wait "$impostor" "$flooder"
    over=$SECONDS
    result="$(tr '\n' ' ' <"$report")$(tr '\n' ' ' <"$flood")"
    if [ -z "$FAILED_STEP" ]; then
        step "frames dropped at the switch port" [ "$(e2e_port_drops s va)" -gt "$dropped" ] \
            && step "records sent by the impostor" grep -q 'records=[1-9]' "$report" \
            && step "Bravo's id never listed at the impostor's address" eval '! listed_at "${HOST_ADDR[d]}"' \
            && step "silence towards the impostor" grep -q 'share-records=0 streams=0 stream-bytes=0' "$report" \
            && step "the impostor taken for out-talking" log_grew a "out-talked the device at" "$out_talked" \
            && step "Bravo's card within a minute of the flood" wait_until 60 has_button a "${GREEN[@]}" \
            && back=$((SECONDS - over)) \
            && step "Alpha's screen on Bravo" start_projection a b
    fi
    if [ -z "$FAILED_STEP" ]; then
        ok "$name (clicks on a card: $clicks; card back $back s after the flood; $result)"
    else
        not_ok "$name" "no $FAILED_STEP (psnr ${LAST_PSNR:-none}; clicks $clicks; $result)"
    fi

    name="a receiver that changes its address is projected to at its new address"
    # Bravo leaves its address for another one, as after a new lease: its old
    # address falls silent, the new one speaks at a device's pace. Within a
    # minute Alpha lists it there and projects to it there.
    moved_to="$E2E_NET.13"
    FAILED_STEP=
    if step "Alpha idle" ensure_idle; then
        in_ns b ip addr del "${HOST_ADDR[b]}/24" dev eth0
        in_ns b ip addr add "$moved_to/24" brd + dev eth0
        start=$SECONDS
        step "Bravo's card gone while its id is heard from two addresses" wait_until 10 lacks_button a "${GREEN[@]}" \
            && step "Bravo's card back within a minute" wait_until 60 has_button a "${GREEN[@]}" \
            && moved=$((SECONDS - start)) \
            && step "Alpha's screen on Bravo" start_projection a b \
            && step "asked at the new address" log_grew a "asking \"$moved_to\" to receive" 0 \
            && step "the stream to the new address" eval 'tcp_established a 14132 | grep -q "$moved_to:"'
    fi
    if [ -z "$FAILED_STEP" ]; then
        ok "$name (card back $moved s after the move)"
    else
        not_ok "$name" "no $FAILED_STEP (psnr ${LAST_PSNR:-none}; Alpha shows: $(card_looks a))"
    fi
else
    not_ok "$name" "no hosts"
fi

# --- on fresh hosts: a host on the link twice --------------------------------------
# A host with a second interface on the same bridge (on Wi-Fi and docked to
# one LAN) or a second address on its one interface is one device: its peer
# must hear it at a device's pace and from one address, however often the
# link hands its datagrams over, and although its routes prefer the second
# interface, whose address the system would send from. Each set-up comes to
# the running pair and goes again: Bravo, the receiver, then Alpha, the
# sender, each with a second address and with a second interface. Once both
# programs have run three liveness checks with it, neither has taken the
# other for out-talking itself or heard its id from two addresses, Alpha
# shows Bravo's card, and a projection works over a stream from Alpha's
# first address.
LIVENESS_LINE="heard under the id of"
# heartbeats_heard HOST: the heartbeats the host's last liveness check heard
# under its peer's id, from the listed address + from others ("?" when it
# logged no check).
heartbeats_heard()
{
    local n
    n=$(grep -F "$LIVENESS_LINE" "$E2E_WORK/$1/stderr.log" | tail -n 1 \
        | sed -nE 's/.*listed address ([0-9]+) heartbeats.*other addresses ([0-9]+),.*/\1+\2/p')
    echo "${n:-?}"
}
# checked_thrice: both programs have run three liveness checks since the
# marks, or one of them has already taken the other for out-talking itself,
# or heard its id from two addresses.
checked_thrice()
{
    local h
    for h in a b; do
        log_grew "$h" "out-talked" "${out_talked[$h]}" && return 0
        log_grew "$h" "contested id" "${contested[$h]}" && return 0
    done
    log_grew a "$LIVENESS_LINE" $((checks[a] + 2)) && log_grew b "$LIVENESS_LINE" $((checks[b] + 2))
}
heard_as_one() { ! log_grew "$1" "out-talked" "${out_talked[$1]}"; }
heard_from_one_address() { ! log_grew "$1" "contested id" "${contested[$1]}"; }
twice_on_link_hosts()
{
    next_group twice
    e2e_network a b
    HOST_LOG_RULES[a]="quorvel.lan.debug=true" HOST_LOG_RULES[b]="quorvel.lan.debug=true"
    alpha_lists_bravo
}
declare -A out_talked=() contested=() checks=()
if twice_on_link_hosts; then
    for setup in "b address $E2E_NET.12" "b link $E2E_NET.22" "a link $E2E_NET.21" "a address $E2E_NET.11"; do
        read -r host kind address <<<"$setup"
        who="a sender" what="address on its one interface"
        [ "$host" = a ] || who="a receiver"
        [ "$kind" = address ] || what="interface on the same bridge"
        name="$who with a second $what: the receiver's card shows on the sender and a projection works"
        for h in a b; do
            out_talked[$h]=$(log_count "$h" "out-talked") contested[$h]=$(log_count "$h" "contested id")
            checks[$h]=$(log_count "$h" "$LIVENESS_LINE")
        done
        FAILED_STEP= heard=
        if step "the $kind $address on host $host" "e2e_second_$kind" "$host" "$address" \
            && step "three liveness checks on each host" wait_until 30 checked_thrice \
            && heard="heartbeats in the third checks: Alpha heard $(heartbeats_heard a) of Bravo's, Bravo $(heartbeats_heard b) of Alpha's" \
            && step "Bravo taken for one device by Alpha" heard_as_one a \
            && step "Alpha taken for one device by Bravo" heard_as_one b \
            && step "Bravo heard from one address by Alpha" heard_from_one_address a \
            && step "Alpha heard from one address by Bravo" heard_from_one_address b \
            && step "Bravo's card on Alpha" wait_until 5 has_button a "${GREEN[@]}" \
            && step "Alpha's screen on Bravo" start_projection a b \
            && step "the stream from Alpha's first address" stream_from a \
            && step "Alpha idle again" ensure_idle; then
            ok "$name ($heard)"
        else
            not_ok "$name" "no $FAILED_STEP (psnr ${LAST_PSNR:-none}; Alpha shows: $(card_looks a); ${heard:-})"
            has_button a "${ORANGE[@]}" && ensure_idle
        fi
        "e2e_drop_second_$kind" "$host" "$address"
        # The next set-up starts from the plain pair.
        wait_until 30 has_button a "${GREEN[@]}" || e2e_log "no card of Bravo's on Alpha after the $kind went"
    done
else
    not_ok "a host on the link twice" "no hosts"
fi

# --- the sender's screen server: its doors and its end ----------------------------

# "x y" of a host's pointer.
pointer_of() { on_host "$1" xdotool getmouselocation --shell 2>/dev/null | awk -F= '$1 == "X" { x = $2 } $1 == "Y" { y = $2 } END { print x, y }'; }

name="another local user can neither watch nor drive the sender's screen, nor stop its server"
# A process of another user on Alpha's host speaks RFB to every door the screen
# server might have (its socket file, the old and the default TCP port): the
# version, security None, shared, a pointer move to (777,555) and the key "a";
# it asks the handover socket for a connection of the scraper's own; then it
# sends "~KILL|" to the control socket. Each door must stay shut.
if fresh_hosts doors; then
    on_host a xdotool mousemove 10 10
    rfb='RFB 003.008\n\001\001\005\000\003\011\002\053\004\001\000\000\000\000\000\141\004\000\000\000\000\000\000\141'
    control="$E2E_WORK/a/runtime/quorvel/qvmacsvr.ctl"
    # shellcheck disable=SC2016
    opened=$(in_ns a timeout 20 setpriv --reuid=65534 --regid=65534 --clear-groups -- bash -c '
        cd / || exit 1
        for port in 5999 5900; do
            if exec 3<>"/dev/tcp/127.0.0.1/$port"; then printf "$1" >&3; sleep 1; exec 3>&-; echo "tcp:$port"; fi
        done 2>/dev/null
        printf "$1" | timeout 3 socat -t 1 - "UNIX-CONNECT:$2" 2>/dev/null && echo "socket"
        timeout 3 socat -u "UNIX-CONNECT:$4" - </dev/null >/dev/null 2>&1 && echo "handover"
        printf "~KILL|" | socat - "UNIX-SENDTO:$3" 2>/dev/null && echo "control"
        true' _ "$rfb" "$(screen_socket a)" "$control" "$(handover_socket a)" | tr '\n' ' ')
    FAILED_STEP=
    if step "the handover socket there to try" [ -S "$(handover_socket a)" ] \
        && step "every door shut (opened: ${opened:-none})" [ -z "$opened" ] \
        && step "Alpha's pointer where it was (at $(pointer_of a))" [ "$(pointer_of a)" = "10 10" ] \
        && step "the screen still served" wait_until 3 screen_served a \
        && step "a projection from the card" start_projection a b; then
        ok "$name"
    else
        not_ok "$name" "no $FAILED_STEP"
    fi
else
    not_ok "$name" "no hosts"
fi

name="a screen server killed twice leaves no zombie under the program, and one server runs again"
# The program is the first process of its PID namespace: the forwarder and
# the scraper of a killed server come to it. Whatever a kill leaves must be
# reaped 5 s later, and the program must still see the server's end and start
# it again.
zombies_under() { ps -o pid=,stat=,comm= --ppid "$1" 2>/dev/null | awk '$2 ~ /^Z/ { printf "%s ", $0 }'; }
reaped_all() { local pid; for pid in "$@"; do [ ! -e "/proc/$pid" ] || return 1; done; }
servers_under() { pgrep -P "$1" -x qvmacsvr 2>/dev/null; }
new_server_under() { servers_under "$1" | grep -qvx "$2"; }
one_server_serving() { [ "$(servers_under "$1" | wc -l)" -eq 1 ] && screen_served a && server_running a; }
FAILED_STEP=
program=$(program_pid a)
if step "an idle sender" ensure_idle && step "the program" [ -n "$program" ]; then
    for round in 1 2; do
        step "a server serving before kill $round" wait_until 20 one_server_serving "$program" || break
        server=$(servers_under "$program")
        forwarder=$(pgrep -P "$server" 2>/dev/null | head -n 1)
        scraper=$(scraper_of "$server")
        step "the server's processes before kill $round (server $server, scraper ${scraper:-none})" [ -n "$scraper" ] || break
        kill -KILL "$server"
        killed=$SECONDS
        step "a new server after kill $round" wait_until 15 new_server_under "$program" "$server" || break
        sleep_until "$killed" 5
        left=$(zombies_under "$program")
        step "no zombie under the program 5 s after kill $round (${left:-none})" [ -z "$left" ] || break
        step "the killed server's processes reaped ($server $forwarder $scraper)" reaped_all $server $forwarder $scraper || break
    done
fi
if [ -z "$FAILED_STEP" ] && step "one server serving after the kills" wait_until 20 one_server_serving "$program" \
    && step "a projection from the card" start_projection a b; then
    ok "$name"
else
    not_ok "$name" "no $FAILED_STEP"
fi

name="a sender whose screen cannot be reached is in view-only mode at once: the next click asks nobody to receive"
# The screen's socket files are removed while the server lives and answers:
# the relay learns at the first projection that it cannot reach the screen,
# and the program must take its server as stopped at once. So that nothing
# but that can decide the second click, the server started again ends at once
# (its program replaced by one that does); the real one comes back after.
FAILED_STEP=
app="$E2E_WORK/a/app"
asked= unreachable=
if step "an idle sender" ensure_idle && step "the server running" wait_until 20 server_running a \
    && step "the server's program set aside" cp -a "$app/qvmacsvr" "$E2E_WORK/a/qvmacsvr.real" \
    && cp /bin/false "$app/qvmacsvr.dead" && mv -f "$app/qvmacsvr.dead" "$app/qvmacsvr" \
    && step "the socket files removed" rm -f "$(screen_socket a)" "$(handover_socket a)" \
    && step "the card's start button" eval 'start_at=$(find_button a "${GREEN[@]}")' \
    && asked=$(log_count a "to receive"; true) && unreachable=$(log_count a "cannot reach the screen server"; true) \
    && step "a click on the card" click a $start_at \
    && step "the relay failing to reach the screen" wait_until 20 log_grew a "cannot reach the screen server" "$unreachable" \
    && step "the card back" wait_until 10 has_button a "${GREEN[@]}" \
    && step "a second click on it" click a $start_at \
    && step "the view-only message" wait_until 10 has_window a '^tip$'; then
    shot a "$SHOTS/unreachable-view-only.png"
    key a Return
    no_tip() { ! has_window a '^tip$'; }
    if step "the message closed" wait_until 5 no_tip \
        && step "one share request, for the first click alone" [ "$(log_count a "to receive")" -eq $((asked + 1)) ] \
        && step "the server started again at once" log_grew a "cannot be reached; starting it again in 0 ms" 0 \
        && step "Bravo on its own page" wait_until 15 shows_own_page b; then
        :
    fi
fi
# The real server comes back at the controller's next start.
[ -e "$E2E_WORK/a/qvmacsvr.real" ] && mv -f "$E2E_WORK/a/qvmacsvr.real" "$app/qvmacsvr"
# Its start backs off while no server answers (2 s, 4 s ... up to 60 s).
if [ -z "$FAILED_STEP" ] && step "the server back" wait_until 90 server_running a \
    && step "a projection once the server is back" start_projection a b; then
    ok "$name"
else
    has_window a '^tip$' && key a Return
    not_ok "$name" "no $FAILED_STEP (requests: $(log_count a "to receive"), before: ${asked:-none})"
fi

name="a receiver cannot drive a sender that does not allow control"
# Alpha does not let viewers drive it ("operate" off). The hostile host joins
# as a receiver of its own, takes Alpha's stream when Alpha's user projects to
# it, and sends a pointer move and a key through the relay. It sends them once
# it has been listed on Alpha for longer than a silent peer would stay: the
# case judges the door, not a race with Alpha's liveness check.
next_group drive
e2e_network a d
e2e_host a Alpha false
trigger="$E2E_WORK/drive.go"
report="$SHOTS/drive.txt"
in_ns d timeout 90 "$E2E_TOOL" drive "${HOST_ADDR[a]}" "$trigger" 75 >"$report" 2>&1 &
driver=$!
start=$SECONDS
E2E_EXTRA_PIDS+=("$driver")
FAILED_STEP=
if step "the driver's card on Alpha" wait_until 30 has_button a "${GREEN[@]}" \
    && step "Alpha's screen server running" wait_until 20 server_running a \
    && step "a click on it" click_button a "${GREEN[@]}" \
    && step "the driver's RFB handshake with Alpha's screen server" wait_until 20 grep -q 'handshake=1' "$report" \
    && step "Alpha projecting" wait_until 20 has_button a "${ORANGE[@]}"; then
    on_host a xdotool mousemove 10 10
    sleep_until "$start" $((HEARTBEAT_LOSS_S + 3))
    touch "$trigger"
    wait "$driver"
    result=$(tr '\n' ' ' <"$report")
    if step "the driver's events answered ($result)" grep -q 'answered=1' "$report" \
        && step "Alpha's pointer where it was (at $(pointer_of a))" [ "$(pointer_of a)" = "10 10" ]; then
        ok "$name ($result)"
    fi
fi
[ -z "$FAILED_STEP" ] || not_ok "$name" "no $FAILED_STEP"

name="a sender killed with SIGKILL leaves nothing serving its screen within 2 s"
# The program runs in the host's network namespace but in no PID namespace of
# its own, whose end would take the server with it and hide the fault.
next_group orphans
e2e_network a
e2e_host_prepare a Alpha false
e2e_start_display a
ip netns exec "$(ns a)" $(host_env a) "$E2E_WORK/a/app/quorvel" >"$E2E_WORK/a/stdout.log" 2>"$E2E_WORK/a/stderr.log" &
program=$!
E2E_EXTRA_PIDS+=("$program")
server_of() { pgrep -P "$program" -x qvmacsvr 2>/dev/null | head -n 1; }
FAILED_STEP=
server= forwarder= scraper=
if step "the screen served" wait_until 30 screen_served a && server=$(server_of) \
    && forwarder=$(pgrep -P "$server" 2>/dev/null | head -n 1) && scraper=$(scraper_of "$server") \
    && step "the server and its scraper" [ -n "$scraper" ]; then
    kill -KILL "$program"
    wait "$program" 2>/dev/null
    for _ in $(seq 20); do
        process_runs "$server" || process_runs "$forwarder" || process_runs "$scraper" || break
        sleep 0.1
    done
    if step "qvmacsvr gone within 2 s" process_ended "$server" \
        && step "its forwarder gone within 2 s" process_ended "$forwarder" \
        && step "the scraper gone within 2 s" process_ended "$scraper" \
        && step "no socket serving the screen" screen_unserved \
        && step "no TCP listener on the host" [ -z "$(in_ns a ss -Hltn 2>/dev/null)" ]; then
        ok "$name"
    fi
fi
[ -z "$FAILED_STEP" ] || not_ok "$name" "no $FAILED_STEP (server ${server:-none}, scraper ${scraper:-none})"
# Whatever outlived the program is ended here, by its own id.
for pid in $scraper $forwarder $server; do process_runs "$pid" && kill -KILL "$pid"; done

# Every program told to end by the harness ended by itself.
[ "${#E2E_KILLED[@]}" -eq 0 ] || not_ok "the programs end on SIGTERM" "killed: ${E2E_KILLED[*]}"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

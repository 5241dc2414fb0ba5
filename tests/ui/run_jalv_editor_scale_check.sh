#!/usr/bin/env bash
# Opens the LV2 build's editor in a real LV2 host with a GUI (jalv.gtk3) on a virtual screen
# (Xvfb, no window manager) and a JACK server with the dummy backend, then chooses sizes in the
# choose page's scale menu as a user does (the cog, then an entry, clicked with xdotool) and checks
# that each new size reaches the host: the editor's window and jalv's window around it take the
# editor's size at that scale. Every wait polls for what it waits for; its guard of 60 s only ends
# a hang.
#
# usage: run_jalv_editor_scale_check.sh <folder holding Halvorsine.lv2>
# Exits 77 (skipped) only when a needed tool is not installed.
set -uo pipefail

lv2_dir=$1
uri=https://lanternfold.invalid/plugins/halvorsine
. "$(dirname "$0")/../support/check_common.sh"

require_tools "jalv, jackd2, xvfb, x11-utils and xdotool" jalv.gtk3 jackd jack_wait Xvfb xwininfo xdotool
[ -d "$lv2_dir/Halvorsine.lv2" ] || { echo "FAIL: no LV2 bundle in $lv2_dir"; exit 1; }

start_work_area xvfb jackd jalv
# Each process is asked to end first (see start_jack_dummy).
stop_all() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop_process "${pids[i]}" 3; done
    end_work_area
}
trap stop_all EXIT
returning_user_home
export LV2_PATH=$lv2_dir

start_xvfb 1600x1000 "$work/xvfb.log"
pids+=($xvfb_pid)
start_jack_dummy halvorsine_scale_$$ "$work/jackd.log"

TMPDIR=$work/tmp jalv.gtk3 -n halvorsine_scale "$uri" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
pids+=($jalv_pid)

# width height of a window
size_of() {
    xwininfo -id "$1" 2>/dev/null | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w, h }'
}

# The host's window and the editor's own window, the deepest one under it (host window, GTK's
# plug, editor); sets host and editor.
find_windows() {
    local tree
    tree=$(xwininfo -name Halvorsine -tree 2>/dev/null) || return 1
    host=$(xwininfo -name Halvorsine 2>/dev/null | awk '/Window id:/ { print $4; exit }')
    editor=$(printf '%s\n' "$tree" | grep -E '^ +0x[0-9a-f]+ ' \
             | awk '{ match($0, /^ */); if (RLENGTH >= depth) { depth = RLENGTH; line = $0 } } END { print line }' \
             | awk '{ print $1 }')
    [ -n "$host" ] && [ -n "$editor" ] && xwininfo -id "$editor" | grep -q "Map State: IsViewable"
}

# wait_for_editor_size <width> <height>: until the editor's window has that size and the host's
# window holds it whole.
wait_for_editor_size() {
    local want_w=$1 want_h=$2 ew eh hw hh
    for _ in $(seq 600); do
        kill -0 "$jalv_pid" 2>/dev/null || fail "jalv.gtk3 ended"
        read -r ew eh < <(size_of "$editor")
        read -r hw hh < <(size_of "$host")
        if [ "$ew" = "$want_w" ] && [ "$eh" = "$want_h" ] && [ "${hw:-0}" -ge "$want_w" ] && [ "${hh:-0}" -ge "$want_h" ]; then
            echo "editor window ${ew} x ${eh}, jalv's window ${hw} x ${hh}"
            return 0
        fi
        sleep 0.1
    done
    fail "the editor's window is ${ew:-?} x ${eh:-?} and jalv's ${hw:-?} x ${hh:-?}, not ${want_w} x ${want_h} and around it"
}

# The top-level windows on the screen that are mapped, one id a line.
mapped_top_windows() {
    xwininfo -root -children 2>/dev/null | awk '/^ +0x[0-9a-f]+ / { print $1 }' | while read -r id; do
        xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && echo "$id"
    done
}

# choose_scale <entry>: opens the scale menu with the cog at the choose page's top left and clicks
# the entry (1 for 50 %, 11 for 150 %, ...). The menu opens at the mouse, drawn at the desktop's
# scale, which inside a host stays the host's: below its header its entries are 22 pixels high
# whatever the editor's scale.
entry_height=22
first_entry_y=35
choose_scale() {
    local entry=$1 before menu mx my closed
    before=$(mapped_top_windows)
    xdotool mousemove --window "$editor" 30 26 click 1 || fail "xdotool could not click the cog"
    menu=
    for _ in $(seq 600); do
        menu=$(mapped_top_windows | grep -vxF "$before" | head -n 1)
        [ -n "$menu" ] && break
        sleep 0.1
    done
    [ -n "$menu" ] || fail "no scale menu opened"
    read -r mx my < <(xwininfo -id "$menu" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 } END { print x, y }')
    xdotool mousemove $((mx + 40)) $((my + first_entry_y + (entry - 1) * entry_height + entry_height / 2)) \
        || fail "xdotool could not move to the menu entry"
    # The framework's menu takes a button released within 250 ms of its opening for the end of the
    # press that opened it and picks nothing, so a click close behind the window's mapping (a fast
    # machine) is lost and the menu stays open. The menu opened before its window was seen mapped,
    # so a click after this pause never falls within that time, however loaded the machine.
    sleep 0.3
    xwininfo -id "$menu" 2>/dev/null | grep -q "Map State: IsViewable" || fail "the scale menu closed before its entry was clicked"
    xdotool click 1 || fail "xdotool could not click the menu entry"
    closed=
    for _ in $(seq 600); do
        xwininfo -id "$menu" 2>/dev/null | grep -q "Map State: IsViewable" || { closed=1; break; }
        sleep 0.1
    done
    [ -n "$closed" ] || fail "the scale menu stayed open after its entry $entry was clicked"
}

for _ in $(seq 600); do
    kill -0 "$jalv_pid" 2>/dev/null || fail "jalv.gtk3 ended while the editor was opening"
    find_windows && break
    sleep 0.1
done
find_windows || fail "the editor's window did not show inside jalv's"

wait_for_editor_size 900 510
choose_scale 11
wait_for_editor_size 1350 765
# jalv's window is one the user may resize: it grows to a larger editor but keeps its size for a
# smaller one. The editor's window then takes the smaller size, or the host gives it the room of
# its window again, which the editor fills.
choose_scale 6
for _ in $(seq 600); do
    grep -q 'uiScaleFactor="1"' "$settings_dir/settings.xml" 2>/dev/null && break
    sleep 0.1
done
grep -q 'uiScaleFactor="1"' "$settings_dir/settings.xml" || fail "100 % was not chosen"
read -r hw hh < <(size_of "$host")
shrunk=
for _ in $(seq 600); do
    read -r ew eh < <(size_of "$editor")
    if { [ "$ew" = 900 ] && [ "$eh" = 510 ]; } || { [ "$ew" = "$hw" ] && [ "$eh" = "$hh" ]; }; then shrunk=1; break; fi
    sleep 0.1
done
[ -n "$shrunk" ] || fail "at 100 % the editor's window is $ew x $eh in jalv's $hw x $hh"
echo "at 100 %: editor window $ew x $eh, jalv's window $hw x $hh"
echo "jalv.gtk3's window followed the editor to 150 %, and the editor went back to 100 %"

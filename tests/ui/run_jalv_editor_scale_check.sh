#!/usr/bin/env bash
# Opens the LV2 build's editor in a real LV2 host with a GUI (jalv.gtk3) on a virtual screen
# (Xvfb, no window manager) and a JACK server with the dummy backend, then chooses sizes in the
# choose page's scale menu as a user does (the cog, then an entry, clicked with xdotool) and checks
# that each new size reaches the host: the editor's window and jalv's window around it take the
# editor's size at that scale. Back at 100 %, what the editor's window shows is read from the
# screen: the editor's first drawing at 100 % in its top-left corner and the editor's background in
# any room beside and below it. Every wait polls for what it waits for; its guard of 60 s only ends
# a hang.
#
# usage: run_jalv_editor_scale_check.sh <folder holding Halvorsine.lv2>
# Exits 77 (skipped) only when a needed tool is not installed.
set -uo pipefail

lv2_dir=$1
uri=https://lanternfold.invalid/plugins/halvorsine
. "$(dirname "$0")/../support/check_common.sh"
. "$(dirname "$0")/../support/editor_scale_common.sh"

require_tools "jalv, jackd2, xvfb, x11-utils and xdotool" jalv.gtk3 jackd jack_wait Xvfb xwininfo xdotool
find_paint_reader
[ -d "$lv2_dir/Halvorsine.lv2" ] || { echo "FAIL: no LV2 bundle in $lv2_dir"; exit 1; }

start_work_area xvfb jackd jalv
stop_all_at_exit
returning_user_home
export LV2_PATH=$lv2_dir

start_xvfb 1600x1000 "$work/xvfb.log"
pids+=($xvfb_pid)
start_jack_dummy halvorsine_scale_$$ "$work/jackd.log"

TMPDIR=$work/tmp jalv.gtk3 -n halvorsine_scale "$uri" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
pids+=($jalv_pid)

# The host's window and the editor's own window, the deepest one under it (host window, GTK's
# plug, editor); sets host and editor.
find_windows() {
    local tree
    tree=$(xwininfo -name Halvorsine -tree 2>/dev/null) || return 1
    host=$(xwininfo -name Halvorsine 2>/dev/null | awk '/Window id:/ { print $4; exit }')
    editor=$(deepest_child "$host")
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

for _ in $(seq 600); do
    kill -0 "$jalv_pid" 2>/dev/null || fail "jalv.gtk3 ended while the editor was opening"
    find_windows && break
    sleep 0.1
done
find_windows || fail "the editor's window did not show inside jalv's"

wait_for_editor_size 900 510
grab_editor "$work/editor.png"
choose_scale 11
wait_for_editor_size 1350 765
# jalv's window is one the user may resize: it grows to a larger editor but keeps its size for a
# smaller one. The editor's window then takes the smaller size, or the host gives it the room of
# its window again, which the editor fills.
choose_scale 6 1.5
wait_for_scale_saved 1
read -r hw hh < <(size_of "$host")
shrunk=
for _ in $(seq 600); do
    read -r ew eh < <(size_of "$editor")
    if { [ "$ew" = 900 ] && [ "$eh" = 510 ]; } || { [ "$ew" = "$hw" ] && [ "$eh" = "$hh" ]; }; then shrunk=1; break; fi
    sleep 0.1
done
[ -n "$shrunk" ] || fail "at 100 % the editor's window is $ew x $eh in jalv's $hw x $hh"
echo "at 100 %: editor window $ew x $eh, jalv's window $hw x $hh"
wait_until_editor_fills "$work/editor.png"
echo "jalv.gtk3's window followed the editor to 150 %, and the editor went back to 100 %"

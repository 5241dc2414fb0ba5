#!/usr/bin/env bash
# Starts the Standalone app on a virtual screen of 1600 x 1000 without a window manager, with the
# saved scale of 200 %, and checks that its window lies within the screen (its title bar and close
# button reachable), then resizes the window to 200 x 120 as a user's tool could (no window manager
# holds a window to its size hints there) and checks that it goes back to its size. Every wait polls
# for what it waits for; its guard of 60 s only ends a hang.
#
# usage: run_standalone_window_check.sh <the Standalone app>
# Exits 77 (skipped) only when a needed tool is not installed.
set -uo pipefail

app=$1
. "$(dirname "$0")/../support/check_common.sh"

require_tools "xvfb, x11-utils and xdotool" Xvfb xwininfo xdotool
[ -x "$app" ] || { echo "FAIL: no Standalone app at $app"; exit 1; }

start_work_area app

# a returning user who chose 200 %
returning_user_home
printf '<?xml version="1.0" encoding="UTF-8"?>\r\n<settings uiScaleFactor="2"/>\r\n' >"$settings_dir/settings.xml"

screen_w=1600
screen_h=1000
start_xvfb "${screen_w}x${screen_h}" "$work/xvfb.log"
pids+=($xvfb_pid)

TMPDIR=$work/tmp "$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

wait_for_window Halvorsine "$app_pid" || fail "$window_problem"

# x y width height of the window on the screen
geometry() {
    xwininfo -id "$window" 2>/dev/null | awk '
        /Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 }
        END { print x, y, w, h }'
}

read -r x y w h < <(geometry)
[ -n "$w" ] || fail "the window's geometry could not be read"
echo "window at 200 %: $w x $h at $x, $y"
if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + w)) -gt $screen_w ] || [ $((y + h)) -gt $screen_h ]; then
    fail "the window ($w x $h at $x, $y) does not lie within the ${screen_w} x ${screen_h} screen"
fi
# a scale that fits is kept as chosen: nothing near half the screen
[ "$w" -gt $((screen_w * 9 / 10)) ] || fail "the window ($w x $h) is smaller than the largest scale that fits"

xdotool windowsize "$window" 200 120 || fail "xdotool could not resize the window"
back=
for _ in $(seq 600); do
    read -r x2 y2 w2 h2 < <(geometry)
    if [ "$w2" = "$w" ] && [ "$h2" = "$h" ]; then back=1; break; fi
    sleep 0.1
done
[ -n "$back" ] || fail "the window stayed at $w2 x $h2 after a resize to 200 x 120 (its size: $w x $h)"
kill -0 "$app_pid" 2>/dev/null || fail "the app ended"
echo "the window went back to $w x $h after a resize to 200 x 120"

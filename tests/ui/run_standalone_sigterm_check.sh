#!/usr/bin/env bash
# Starts the Standalone app on a virtual screen with a fresh data folder, waits until its window is
# on screen, ends it with the given signal (TERM: what a logout or a shutdown sends; INT: Ctrl+C in
# its terminal; HUP: its terminal closing) and checks that it ended as a closed window does: exit
# status 0 and its state saved into the app's settings file. Every wait polls for what it waits
# for; its guard of 60 s only ends a hang.
#
# usage: run_standalone_sigterm_check.sh <the Standalone app> <source folder> [TERM|INT|HUP]
# Exits 77 (skipped) only when a needed tool is not installed.
set -uo pipefail

app=$1
source_dir=$2
signal=${3:-TERM}
. "$source_dir/tests/support/check_common.sh"

require_tools "xvfb, x11-utils and python3" Xvfb xwininfo python3
[ -x "$app" ] || { echo "FAIL: no Standalone app at $app"; exit 1; }

start_work_area app

returning_user_home
settings=$HOME/.config/Halvorsine.settings
# The window's place is kept only when the window goes, at the app's end; the app writes its state
# a few seconds after a change too, so only the place tells the end's save from an earlier one.
# (-100 is the framework's "no place yet": the window opens centred.)
mkdir -p "$HOME/.config"
printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="windowX" val="-100"/>\n  <VALUE name="windowY" val="-100"/>\n</PROPERTIES>\n' >"$settings"
window_place() {
    python3 - "$settings" <<'PY'
import sys
import xml.etree.ElementTree as ET
values = {v.get("name"): v.get("val") for v in ET.parse(sys.argv[1]).getroot().iter("VALUE")}
print(values.get("windowX"), values.get("windowY"))
PY
}

start_xvfb 1600x1000 "$work/xvfb.log"
pids+=($xvfb_pid)

# As from a terminal: a script's background job starts with SIGINT ignored (and under nohup with
# SIGHUP ignored), and the app leaves a signal it was started ignoring ignored.
TMPDIR=$work/tmp env --default-signal=INT,HUP "$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

wait_for_window Halvorsine "$app_pid" || fail "$window_problem"
[ "$(window_place)" = "-100 -100" ] || fail "the window's place was saved before the app was asked to end; the check would prove nothing"

kill -"$signal" "$app_pid"
wait_for_exit "$app_pid" || fail "the app did not end within 60 s of SIG$signal"
[ "$exit_status" -eq 0 ] || fail "the app ended with status $exit_status on SIG$signal (a closed window ends with 0)"

[ -f "$settings" ] || fail "no settings file: the app saved nothing"
[ "$(window_place)" != "-100 -100" ] || fail "the window's place was not saved: the app did not save at its end"
state=$(python3 "$source_dir/scripts/write_standalone_state.py" --read "$settings") || fail "the settings file holds no plug-in state"
# The generator's state with the progression the app started with.
printf '%s' "$state" | grep -q "<Generator[ >]" \
    || fail "the saved state holds no generator state: ${state:0:300}"
echo "SIG$signal ended the Standalone app with status 0 and its state saved (${#state} characters)"

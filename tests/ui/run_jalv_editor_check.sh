#!/usr/bin/env bash
# Opens the LV2 build's own editor in a real LV2 host with a GUI (jalv.gtk3) on a virtual screen
# (Xvfb) and a JACK server with the dummy backend, waits until the editor's window is on screen
# inside the host's window, then closes the host and checks that nothing reported an error and that
# the plug-in's UI was the one shown. Every wait polls for what it waits for; its guard of 60 s only
# ends a hang.
#
# usage: run_jalv_editor_check.sh <folder holding Halvorsine.lv2>
# Exits 77 (skipped) only when a needed tool is not installed.
set -uo pipefail

lv2_dir=$1
uri=https://lanternfold.invalid/plugins/halvorsine
. "$(dirname "$0")/../support/check_common.sh"

require_tools "jalv, jackd2, xvfb and x11-utils" jalv.gtk3 jackd jack_wait Xvfb xwininfo
[ -d "$lv2_dir/Halvorsine.lv2" ] || { echo "FAIL: no LV2 bundle in $lv2_dir"; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        stop_process "$pid" 3
    done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $1"
    for log in xvfb jackd jalv; do
        [ -f "$work/$log.log" ] && { echo "--- $log output:"; tail -n 40 "$work/$log.log"; }
    done
    exit 1
}

export HOME=$work/home
mkdir -p "$HOME/Documents/Lanternfold/Halvorsine/settings"
# a returning user: no onboarding window over the editor
touch "$HOME/Documents/Lanternfold/Halvorsine/settings/wasShownAtLeastOnce.dat"
export LV2_PATH=$lv2_dir

start_xvfb 1280x900 "$work/xvfb.log"
pids+=($xvfb_pid)
start_jack_dummy halvorsine_editor_$$ "$work/jackd.log"

jalv.gtk3 -n halvorsine_editor "$uri" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
pids+=($jalv_pid)

# The editor's own window is the deepest one under the host's window (host window, GTK's plug,
# editor): it must be mapped with every window above it, at an editor's size.
editor_state() {
    local tree editor_line editor_id editor_info editor_width
    tree=$(xwininfo -name Halvorsine -tree 2>/dev/null) || { echo "no host window named Halvorsine"; return 1; }
    editor_line=$(printf '%s\n' "$tree" | grep -E '^ +0x[0-9a-f]+ ' | awk '{ match($0, /^ */); if (RLENGTH >= depth) { depth = RLENGTH; line = $0 } } END { print line }')
    editor_id=$(printf '%s\n' "$editor_line" | awk '{ print $1 }')
    [ -n "$editor_id" ] || { echo "the host window holds no editor window"; return 1; }
    editor_info=$(xwininfo -id "$editor_id")
    printf '%s\n' "$editor_info" | grep -q "Map State: IsViewable" || { echo "the editor window $editor_id is not on screen"; return 1; }
    editor_width=$(printf '%s\n' "$editor_info" | awk '/^ *Width:/ { print $2 }')
    [ "${editor_width:-0}" -ge 300 ] || { echo "the editor window $editor_id is only ${editor_width:-0} pixels wide"; return 1; }
    echo "the editor window $editor_id is on screen, ${editor_width} pixels wide"
}

shown=
for _ in $(seq 600); do
    kill -0 "$jalv_pid" 2>/dev/null || fail "jalv.gtk3 ended while the editor was opening"
    state=$(editor_state) && { shown=1; break; }
    sleep 0.1
done
[ -n "$shown" ] || fail "$state"
echo "$state"
kill -0 "$jalv_pid" 2>/dev/null || fail "jalv.gtk3 ended while the editor was open"

# jalv names the UI it shows; the plug-in's own X11 UI, not jalv's generic controls
grep -qi "UI:.*lanternfold\|UI type:.*X11\|X11UI" "$work/jalv.log" || fail "jalv did not show the plug-in's own UI"
if grep -qiE "error|failed|segmentation|assert" "$work/jalv.log"; then
    fail "jalv reported a problem"
fi

kill "$jalv_pid"
wait_for_exit "$jalv_pid" || fail "jalv.gtk3 did not end within 60 s"
echo "jalv.gtk3 showed the LV2 editor and closed"

#!/usr/bin/env bash
# Opens each plug-in build's editor in Ardour's graphical interface on a virtual screen (Xvfb, no
# window manager, the dummy audio backend), chooses 150 % and then 100 % in the choose page's scale
# menu as a user does, and reads the sizes of Ardour's plug-in window and of the editor's window.
# At 150 % both must take the editor's new size. At 100 % the editor's window takes its smaller size
# or keeps the room Ardour gives it; the sizes are printed. What the editor's window then shows is
# read from the screen: the editor as it was drawn at 100 % before, in the window's top-left corner,
# and the editor's plain background in all the room beside and below it (none of it black, none of
# it left from the drawing at 150 %).
#
# Ardour opens a session straight away only for a user it has seen before whose audio setup it
# knows: the user folder gets the mark of a finished first start, the dummy backend as the engine to
# start on its own, and the plug-in index of this Ardour version. Its plug-in windows open only from
# its mixer (a double click on the processor), which the check clicks at the place a 1,600 x 1,000
# screen puts them.
#
# usage: run_ardour_editor_scale_check.sh <folder holding VST3/Halvorsine.vst3 and LV2/Halvorsine.lv2>
# Exits 77 (skipped) only when a needed tool is not installed.
set -uo pipefail

artefacts=$1
here=$(cd "$(dirname "$0")" && pwd)
host_check=$here/../plugin/host_check
. "$here/../support/check_common.sh"
. "$here/../support/editor_scale_common.sh"

require_tools "ardour, xvfb, x11-utils and xdotool" ardour ardour7-lua Xvfb xwininfo xdotool
find_paint_reader
scanner=${ARDOUR_VST3_SCANNER:-/usr/lib/ardour7/ardour-vst3-scanner}
for bundle in VST3/Halvorsine.vst3 LV2/Halvorsine.lv2; do
    [ -d "$artefacts/$bundle" ] || { echo "FAIL: no $bundle in $artefacts"; exit 1; }
done
[ -x "$scanner" ] || { echo "FAIL: Ardour's VST3 scanner $scanner is missing"; exit 1; }

start_work_area xvfb ardour session
stop_all_at_exit
returning_user_home
config=$HOME/.config/ardour7
mkdir -p "$config/scripts" "$HOME/.vst3"
touch "$config/.a7"
cat >"$config/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="plugin-cache-version" value="7002"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
XML
cp "$host_check/ardour_midi_counter.lua" "$host_check/ardour_midi_source.lua" "$config/scripts/"
ln -s "$(cd "$artefacts/VST3/Halvorsine.vst3" && pwd)" "$HOME/.vst3/Halvorsine.vst3"
export LV2_PATH=$(cd "$artefacts/LV2" && pwd)
LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} timeout 120 "$scanner" -q -f \
    "$HOME/.vst3/Halvorsine.vst3" >"$work/session.log" 2>&1 || fail "the VST3 scan failed"

# A session of each build, made by the headless session tool: one MIDI track holding the plug-in.
make_session() {
    FORMAT=$1 LABEL=editor PHASE=create PLUGIN_ID=$2 NOTES=0 ROLL_SECONDS=1 SESSION_DIR=$work/session-$1 \
        timeout 360 ardour7-lua "$host_check/ardour_session.lua" >>"$work/session.log" 2>&1 \
        || fail "the $1 session could not be made"
}
make_session LV2 https://lanternfold.invalid/plugins/halvorsine
make_session VST3 ABCDEF019182FAEB4C6E6664486C7673

start_xvfb 1600x1000 "$work/xvfb.log"
pids+=($xvfb_pid)

# wait_for_size <window> <width> <height> <what>
wait_for_size() {
    local w h
    for _ in $(seq 600); do
        kill -0 "$ardour_pid" 2>/dev/null || fail "Ardour ended"
        read -r w h < <(size_of "$1")
        [ "$w" = "$2" ] && [ "$h" = "$3" ] && return 0
        sleep 0.1
    done
    fail "$4 is ${w:-?} x ${h:-?}, not $2 x $3"
}

sizes() {
    local ew eh pw ph
    read -r ew eh < <(size_of "$editor")
    read -r pw ph < <(size_of "$plugin_window")
    echo "$1 in $format: Ardour's plug-in window $pw x $ph, the editor's window $ew x $eh"
}

run_format() {
    format=$1
    ardour -a -n "$work/session-$format/check.ardour" >"$work/ardour.log" 2>&1 &
    ardour_pid=$!
    pids+=($ardour_pid)
    wait_for_window "check - Ardour" "$ardour_pid" || fail "Ardour's session window: $window_problem"
    local main=$window title="check: Halvorsine (by Lanternfold) [$format]"
    plugin_window=
    # The mixer's button, then a double click on the plug-in in the track's processor box; again
    # until the window shows, as Ardour takes clicks only once its session is laid out.
    for _ in $(seq 12); do
        xdotool mousemove --window "$main" 1326 72 click 1
        sleep 1
        xdotool mousemove --window "$main" 328 207 click --repeat 2 --delay 80 1
        for _ in $(seq 50); do
            plugin_window=$(xwininfo -root -children 2>/dev/null | awk -v t="\"$title\"" 'index($0, t) { print $1; exit }')
            [ -n "$plugin_window" ] && break 2
            sleep 0.1
        done
    done
    [ -n "$plugin_window" ] || fail "Ardour's $format plug-in window did not open"
    for _ in $(seq 600); do
        editor=$(deepest_child "$plugin_window")
        [ -n "$editor" ] && [ "$editor" != "$plugin_window" ] && xwininfo -id "$editor" | grep -q "Map State: IsViewable" && break
        sleep 0.1
    done
    wait_for_size "$editor" 900 510 "the editor's window at 100 %"
    sizes "at 100 %"
    grab_editor "$work/editor-$format.png"
    choose_scale 11
    wait_for_scale_saved 1.5
    wait_for_size "$editor" 1350 765 "the editor's window at 150 %"
    local pw ph
    for _ in $(seq 600); do
        read -r pw ph < <(size_of "$plugin_window")
        [ "$pw" -ge 1350 ] && [ "$ph" -ge 765 ] && break
        sleep 0.1
    done
    [ "$pw" -ge 1350 ] && [ "$ph" -ge 765 ] || fail "Ardour's $format window is $pw x $ph at 150 %"
    sizes "at 150 %"
    choose_scale 6 1.5
    wait_for_scale_saved 1
    local parent shrunk= ew eh qw qh
    parent=$(xwininfo -id "$editor" -tree | awk '/Parent window id:/ { print $4 }')
    for _ in $(seq 600); do
        read -r ew eh < <(size_of "$editor")
        read -r qw qh < <(size_of "$parent")
        if { [ "$ew" = 900 ] && [ "$eh" = 510 ]; } || { [ "$ew" = "$qw" ] && [ "$eh" = "$qh" ]; }; then shrunk=1; break; fi
        sleep 0.1
    done
    [ -n "$shrunk" ] || fail "at 100 % the editor's window in $format is $ew x $eh in its host's $qw x $qh"
    sizes "back at 100 %"
    wait_until_editor_fills "$work/editor-$format.png"
    stop_process "$ardour_pid" 10
}

run_format LV2
run_format VST3
echo "Ardour's plug-in windows followed the editor to 150 % in both builds"

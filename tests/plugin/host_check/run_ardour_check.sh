#!/usr/bin/env bash
# Runs both plug-in builds in Ardour, headless through its Lua session tool on the dummy audio
# backend: a session with one MIDI track holding the plug-in and, after it, a small Lua processor
# that counts the MIDI the plug-in sends. The plug-in gets the saved state of the other host checks
# (a two-bar progression with the offbeat bass active), the transport rolls from the session start,
# and the clip's notes must come out on the offbeats; the saved session is loaded again and must
# play the same notes.
# - LV2: the state comes as a preset (a preset bundle on the private LV2 path).
# - VST3: the state is put into the saved session, where the host keeps it, and, in a session of
#   its own, loaded from a preset file. (Ardour 7.3 hangs on a preset load when the plug-in asks it
#   to re-read its parameters from setComponentState; the build patches the framework's wrapper,
#   see cmake/PatchVst3Wrapper.cmake. Each Ardour run has a time-out, so a hang fails the check.)
#
# Nothing is installed into the user's folders: HOME, the plug-in paths and the scanner's cache
# point into a temporary folder.
#
# Each roll lasts until the plug-in's notes came (NOTES note-ons, eight offbeats by default); a
# roll of a plug-in that plays nothing lasts [seconds] of the transport's samples.
#
# Then both builds, from their presets, in sessions whose tempo glides from 120 to 90 quarter notes
# a minute over bars 2 and 3, at buffers of 128, 256 and 1,024 samples: sixteen notes each, on the
# offbeats of the tempo map and in the clip's order.
#
# Other sessions, each run by a check of its own (the third argument), play both builds from their
# presets the same way:
# - six_eight: a session in 6/8, where Ardour gives an LV2 plug-in the beat within the bar in
#   eighths, with a tempo of 120 quarter notes a minute;
# - six_eight_eighth_tempo: the same with a tempo of 240 eighths;
# - sparse_ramps: tempo glides from 120 to 90 and from 90 to 140 at buffers of 64 and 128 samples,
#   where Ardour gives an LV2 plug-in a position only in the first block of each beat, and the
#   glide's first tempo.
# The sessions below play the gallop's state (see host_state.py), whose pitch tells each note's
# place in the clip, from the song's start to a given quarter note; every note due is judged:
# - note_ramps: 120 until quarter note 8, a linear glide to 90 at quarter note 16, then 90, at a
#   buffer of 1,024 samples, and the same from 90 to 140 at 2,048, where Ardour gives a position in
#   every block that moves at the glide's tempo while the tempo it states stays the glide's first;
#   note_ramps_all plays both glides at both buffers (not run by ctest: twice as long);
# - three_two: the LV2 build in 3/2, where Ardour gives the beat within the bar in half notes;
# - offbeat_loop: a loop from quarter note 4.25 to 7.25, four passes, the clip's tick 0 at the
#   loop's start on each pass, in both builds alike.
#
# usage: run_ardour_check.sh <folder holding VST3/Halvorsine.vst3 and LV2/Halvorsine.lv2> [seconds]
#            [clip|six_eight|six_eight_eighth_tempo|sparse_ramps|note_ramps|note_ramps_all|three_two|offbeat_loop]
# Exits 77 (skipped) only when Ardour's Lua session tool is not installed. KEEP_WORK=1 keeps the
# temporary folder (sessions, logs) for a look afterwards.
set -uo pipefail

artefacts=$1
seconds=${2:-4}
what=${3:-clip}
here=$(cd "$(dirname "$0")" && pwd)
skip=77
lua_tool=${ARDOUR_LUA:-ardour7-lua}
scanner=${ARDOUR_VST3_SCANNER:-/usr/lib/ardour7/ardour-vst3-scanner}
vst3_class=ABCDEF019182FAEB4C6E6664486C7673

if ! command -v "$lua_tool" >/dev/null 2>&1; then
    echo "SKIPPED: $lua_tool is not installed (Debian package ardour)"
    exit $skip
fi
for bundle in VST3/Halvorsine.vst3 LV2/Halvorsine.lv2; do
    [ -d "$artefacts/$bundle" ] || { echo "FAIL: no $bundle in $artefacts (build the plug-in targets)"; exit 1; }
done
[ -x "$scanner" ] || { echo "FAIL: Ardour's VST3 scanner $scanner is missing"; exit 1; }

work=$(mktemp -d)
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
log=$work/ardour.log

fail() {
    echo "FAIL: $1"
    [ -f "$log" ] && { echo "--- Ardour output:"; grep -v '^NOTE' "$log" | tail -n 40; }
    exit 1
}

export HOME=$work/home
mkdir -p "$HOME/.vst3" "$HOME/.config/ardour7/scripts" "$work/lv2"
ln -s "$(cd "$artefacts/VST3/Halvorsine.vst3" && pwd)" "$HOME/.vst3/Halvorsine.vst3"
cp "$here/ardour_midi_counter.lua" "$here/ardour_midi_source.lua" "$HOME/.config/ardour7/scripts/"
python3 "$here/host_state.py" lv2 "$work/lv2/halvorsine-check.preset.lv2" "Host check" \
    || fail "the LV2 preset could not be written"
python3 "$here/host_state.py" vst3 "$HOME/.vst3/presets/Lanternfold/Halvorsine/Host check.vstpreset" $vst3_class \
    || fail "the VST3 preset could not be written"
CLIP=gallop python3 "$here/host_state.py" lv2 "$work/lv2/halvorsine-check-gallop.preset.lv2" "Host check gallop" \
    || fail "the LV2 preset could not be written"
CLIP=gallop python3 "$here/host_state.py" vst3 "$HOME/.vst3/presets/Lanternfold/Halvorsine/Host check gallop.vstpreset" $vst3_class \
    || fail "the VST3 preset could not be written"
export LV2_PATH=$work/lv2:$(cd "$artefacts/LV2" && pwd)

# Ardour lists VST3 plug-ins from its scanner's cache (under HOME).
LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} timeout 120 "$scanner" -q -f \
    "$HOME/.vst3/Halvorsine.vst3" >"$work/scan.log" 2>&1 || { cat "$work/scan.log"; fail "the VST3 scan failed"; }

export NOTES=${NOTES:-8}
lv2_id=https://lanternfold.invalid/plugins/halvorsine

# run <format> <label> <phase> [plugin id] [preset]; SESSION_SUFFIX names a session of its own.
# The session script's waits each have a hang guard of 60 s; this time-out only ends a hang of
# Ardour itself.
run() {
    FORMAT=$1 LABEL=$2 PHASE=$3 PLUGIN_ID=${4:-} PRESET=${5:-} SESSION_DIR=$work/session-$1${SESSION_SUFFIX:-} ROLL_SECONDS=$seconds \
        timeout 360 "$lua_tool" "$here/ardour_session.lua" >>"$log" 2>&1
    local status=$?
    [ $status -eq 0 ] || fail "Ardour's $3 run of the $1 session ended with status $status"
}

# from_presets <label> [setting=value]...: both builds from their presets in a new session of that
# label, with those settings of the session script, sixteen notes each.
from_presets() {
    local label=$1
    shift
    local -x "$@" NOTES=16 SESSION_SUFFIX=-$label
    run LV2 "$label" create $lv2_id "Host check"
    run VST3 "$label" create $vst3_class "Host check"
}

# check_both <label>...: the notes of those rolls, in both builds (FORMATS, both unless given).
check_both() {
    local status=0 fmt
    for fmt in ${FORMATS:-LV2 VST3}; do
        NOTES=16 python3 "$here/ardour_check.py" check "$log" $fmt "$@" || status=1
    done
    return $status
}

# gallop_from_preset <format> <label> [setting=value]...: that build from the gallop's preset in a
# new session of that label, rolled from the song's start to ROLL_UNTIL.
gallop_from_preset() {
    local fmt=$1 label=$2 id=$lv2_id
    shift 2
    [ "$fmt" = VST3 ] && id=$vst3_class
    local -x "$@" SESSION_SUFFIX=-$label
    run "$fmt" "$label" create $id "Host check gallop"
}

status=0
case $what in
six_eight)
    from_presets six_eight METER=6/8
    check_both six_eight || status=1
    ;;
six_eight_eighth_tempo)
    from_presets six_eight_eighth_tempo METER=6/8 EIGHTH_TEMPO=1
    check_both six_eight_eighth_tempo || status=1
    ;;
sparse_ramps)
    labels=()
    for buffer in 64 128; do
        for tempos in "120 90" "90 140"; do
            label=ramp${tempos/ /to}at$buffer
            from_presets "$label" BUFFER=$buffer TEMPO_RAMP="$tempos"
            labels+=("$label")
        done
    done
    check_both "${labels[@]}" || status=1
    ;;
note_ramps|note_ramps_all)
    # Each session takes about 20 s: CI plays the glide down at 1,024 and the glide up at 2,048,
    # note_ramps_all both glides at both buffers.
    runs=("1024:120 90" "2048:90 140")
    [ "$what" = note_ramps_all ] && runs=("1024:120 90" "1024:90 140" "2048:120 90" "2048:90 140")
    labels=()
    for run_of in "${runs[@]}"; do
        buffer=${run_of%%:*}
        tempos=${run_of#*:}
        label=gallop${tempos/ /to}at$buffer
        for fmt in LV2 VST3; do
            gallop_from_preset $fmt "$label" BUFFER=$buffer TEMPO_RAMP="$tempos" RAMP_QUARTERS="8 16" ROLL_UNTIL=24
        done
        labels+=("$label")
    done
    CLIP=gallop ROLL_UNTIL=24 check_both "${labels[@]}" || status=1
    ;;
three_two)
    gallop_from_preset LV2 three_two METER=3/2 ROLL_UNTIL=16
    CLIP=gallop ROLL_UNTIL=16 FORMATS=LV2 check_both three_two || status=1
    ;;
offbeat_loop)
    # The Lua API makes the range but cannot make it the loop: the saved session's file can.
    for fmt in LV2 VST3; do
        gallop_from_preset $fmt offbeat_loop LOOP="4.25 7.25"
        session_file=$work/session-$fmt-offbeat_loop/check.ardour
        sed -i 's/\(name="check loop"[^>]*flags="\)IsRangeMarker"/\1IsAutoLoop"/' "$session_file"
        grep -q 'name="check loop"[^>]*flags="IsAutoLoop"' "$session_file" || fail "the $fmt session has no loop"
        SESSION_SUFFIX=-offbeat_loop LOOP_PASSES=4 run $fmt offbeat_loop load
    done
    CLIP=gallop LOOP="4.25 7.25" LOOP_PASSES=4 check_both offbeat_loop || status=1
    ;;
clip)
    run LV2 preset create $lv2_id "Host check"
    grep -q '^PRESET LV2 Host check$' "$log" || fail "Ardour did not load the LV2 preset"
    run LV2 reloaded load

    NOTES=0 run VST3 empty create $vst3_class
    python3 "$here/ardour_check.py" inject "$work/session-VST3/check.ardour" $vst3_class || fail "the VST3 state could not be set"
    run VST3 session load
    run VST3 reloaded load
    SESSION_SUFFIX=-preset run VST3 preset create $vst3_class "Host check"
    grep -q '^PRESET VST3 Host check$' "$log" || fail "Ardour did not load the VST3 preset"

    for buffer in 128 256 1024; do
        from_presets ramp$buffer BUFFER=$buffer TEMPO_RAMP="120 90"
    done

    check_both ramp128 ramp256 ramp1024 || status=1
    python3 "$here/ardour_check.py" check --controllers "$log" LV2 preset reloaded || status=1
    # Ardour hands a VST3 plug-in incoming controllers only as parameters of the plug-in's MIDI mapping,
    # and leaves out the framework's "MIDI CC" parameters they map to: they never reach the plug-in.
    python3 "$here/ardour_check.py" check "$log" VST3 session reloaded preset || status=1
    grep '^COUNT VST3 empty' "$log" | sed 's/^COUNT /a fresh instance without state: /'
    ;;
*)
    fail "unknown check $what"
    ;;
esac
[ $status -eq 0 ] || fail "the plug-in's notes did not come out of Ardour as expected"
if [ "$what" = clip ]; then
    echo "Ardour played the clip of both plug-in builds and of their restored sessions"
else
    echo "Ardour played the clip of both plug-in builds ($what)"
fi

#!/usr/bin/env bash
# Runs the LV2 build of the plug-in in a real LV2 host (jalv) on a JACK server with the dummy
# backend (no real-time scheduling, no audio hardware) while the MIDI probe plays controllers and
# notes into it (until it has sent and heard what it counts on), then closes the host and checks
# that it ended cleanly.
#
# With "clip" as a fourth argument, jalv loads a saved state (a two-bar progression with the offbeat
# bass active on the main page) and the probe runs the transport and listens for the clip's notes;
# with "tempo" it does the same and changes the transport's tempo while it rolls, with "ramp" it lets
# the tempo glide down and up again, and with "skip" it stops jalv for a moment while the transport
# rolls on. "six_eight" publishes the transport in 6/8, counted in eighths; "held_master_skip" stops
# jalv for half a second and the probe's tempo master a little longer; "step_skip" stops jalv for two
# seconds across a step of the tempo down (see jack_midi_probe). "three_two" restores the gallop's
# state (see host_state.py), publishes the transport in 3/2, counted in half notes, and judges the
# notes the probe heard note by note (note_judge.py).
#
# usage: run_jalv_check.sh <folder holding Halvorsine.lv2> <jack_midi_probe> [notes]
#            [clip|tempo|ramp|six_eight|three_two|skip|held_master_skip|step_skip]
# Exits 77 (skipped) only when jalv or jackd is not installed.
set -uo pipefail

lv2_dir=$1
probe=$2
seconds=${3:-4}
mode=${4:-}
uri=https://lanternfold.invalid/plugins/halvorsine
. "$(dirname "$0")/../../support/check_common.sh"

require_tools "jalv and jackd2" jalv jackd jack_wait jack_lsp
if [ ! -d "$lv2_dir/Halvorsine.lv2" ]; then
    echo "FAIL: no LV2 bundle in $lv2_dir (build the Halvorsine_LV2 target)"
    exit 1
fi
if [ ! -x "$probe" ]; then
    echo "FAIL: MIDI probe $probe is missing"
    exit 1
fi

work=$(mktemp -d)
jackd_pid=
jalv_pid=

cleanup() {
    exec 3>&- 2>/dev/null
    for pid in $jalv_pid $jackd_pid; do
        stop_process "$pid"
    done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $1"
    for log in jackd jalv; do
        [ -f "$work/$log.log" ] && { echo "--- $log output:"; tail -n 40 "$work/$log.log"; }
    done
    exit 1
}

# A server and a plug-in data folder of this run only.
export HOME=$work/home
mkdir -p "$HOME"
export JACK_DEFAULT_SERVER=halvorsine_check_$$
export JACK_NO_AUDIO_RESERVATION=1
export LV2_PATH=$lv2_dir

# Synchronous mode: a cycle waits for every client, so a client that a loaded machine runs late
# still gets every cycle in order. In the default mode the server goes on without it, jalv sees the
# transport jump and relocates the plug-in, and a note can reach the probe a period late. The skip
# checks want just that: the server runs on while jalv is stopped.
skipping=
case $mode in skip|held_master_skip|step_skip) skipping=1 ;; esac
sync=--sync
[ -n "$skipping" ] && sync=
jackd --no-realtime $sync --timeout 10000 --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
jack_wait --wait --timeout 60 >/dev/null 2>&1 || fail "the JACK server did not start"

load=()
if [ -n "$mode" ]; then
    # The state as a host saves it: the plug-in's state block, encoded, under the wrapper's key.
    mkdir -p "$work/state"
    clip=offbeat
    [ "$mode" = three_two ] && clip=gallop
    CLIP=$clip python3 "$(dirname "$0")/host_state.py" lv2 "$work/state" || fail "the saved state could not be written"
    load=(-l "$work/state")
fi

# jalv reads commands from its input and ends when it closes; the descriptor 3 keeps it open.
mkfifo "$work/jalv.in"
jalv -x -n halvorsine_check "${load[@]}" "$uri" <"$work/jalv.in" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 3>"$work/jalv.in"

ready=0
for _ in $(seq 600); do
    if jack_lsp 2>/dev/null | grep -q '^halvorsine_check:'; then ready=1; break; fi
    kill -0 "$jalv_pid" 2>/dev/null || fail "jalv ended before its ports appeared"
    sleep 0.1
done
[ $ready -eq 1 ] || fail "jalv's ports did not appear"

echo "jalv ports:"
jack_lsp 2>/dev/null | grep '^halvorsine_check:' | sed 's/^/  /'

# The probe waits for counts (ports, transport position, notes heard), each with its own 60 s hang
# guard; a restored state that renders its clip first only makes it wait longer. This time-out only
# ends a probe that hangs outside those waits.
probe_args=($mode)
[ -n "$skipping" ] && probe_args+=("$jalv_pid")
timeout 300 "$probe" halvorsine_check "$seconds" "${probe_args[@]}" | tee "$work/probe.log"
probe_status=${PIPESTATUS[0]}
if [ "$mode" = three_two ] && [ $probe_status -eq 0 ]; then
    # The probe may run before jalv in a cycle and hear its notes a period late: the notes pass
    # placed where heard or a period earlier.
    rolled=$(grep '^ROLLED ' "$work/probe.log") || fail "the probe did not say how far it rolled"
    python3 "$(dirname "$0")/note_judge.py" gallop "$work/probe.log" $(echo "$rolled" | cut -d' ' -f2-3) --column 3 --column 4 \
        || probe_status=1
fi

kill -0 "$jalv_pid" 2>/dev/null || fail "jalv did not survive the run"

# Closing its input ends jalv; it has to deactivate and unload the plug-in in time.
exec 3>&-
wait_for_exit "$jalv_pid" || fail "jalv did not end within 60 s after its input closed"
[ "$exit_status" -eq 0 ] || fail "jalv ended with status $exit_status"
jalv_pid=

[ $probe_status -eq 0 ] || fail "the MIDI probe failed (status $probe_status)"
echo "jalv ran the LV2 plug-in${mode:+ (restored with a clip)} for $seconds s and closed it cleanly"

# Sourced by the checks that run the product in a real host or as the Standalone app: the waits
# they share. Every wait polls for what it waits for; its guard only ends a hang.

skip=77

# require_tools "<Debian packages>" <tool>...: ends the check as skipped (77) when a tool is missing.
require_tools() {
    local packages=$1 tool
    shift
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIPPED: $tool is not installed (Debian packages $packages)"
            exit $skip
        fi
    done
}

# wait_for_exit <pid> [seconds]: waits for a child of this shell to end (60 s unless told) and
# sets exit_status to its status; returns 1, with exit_status empty, when it did not end in time.
wait_for_exit() {
    local pid=$1 tenths=$(( ${2:-60} * 10 ))
    exit_status=
    for _ in $(seq "$tenths"); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            exit_status=$?
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# stop_process <pid> [seconds]: asks a process to end, gives it the seconds (5 unless told), then
# kills it.
stop_process() {
    local pid=$1 tenths=$(( ${2:-5} * 10 ))
    kill -0 "$pid" 2>/dev/null || return 0
    kill "$pid" 2>/dev/null
    for _ in $(seq "$tenths"); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
}

# start_xvfb <width>x<height> <log file>: starts a virtual screen on a display number of its own and
# waits (60 s guard) until it listens; exports DISPLAY and sets xvfb_pid. Numbers start well above 0:
# the framework opens ":0.0" when DISPLAY is unset, so a headless test running beside this check
# would draw on its screen and end with it. A display number belongs to the one server that made
# its lock file; another server started on it ends, and the next number is tried. The server says
# through -displayfd that it listens. Needs the work area.
start_xvfb() {
    local size=$1 log=$2 ready=$work/xvfb.display display=95
    for _ in $(seq 200); do
        : >"$ready"
        Xvfb ":$display" -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$ready" >"$log" 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 600); do
            # the number is written whole, ending in a newline, once the server listens
            if [ -s "$ready" ] && [ -z "$(tail -c 1 "$ready")" ]; then
                export DISPLAY=":$display"
                return 0
            fi
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$xvfb_pid" 2>/dev/null && break
        display=$((display + 1))
    done
    fail "the virtual screen (Xvfb) did not start"
}

# wait_for_window <title> <pid>: waits (60 s guard) until a window of the framework's with that
# title is on screen, while the process lives; sets window to its id. Returns 1 with the reason in
# window_problem.
wait_for_window() {
    local title=$1 pid=$2
    window=
    window_problem=
    for _ in $(seq 600); do
        kill -0 "$pid" 2>/dev/null || { window_problem="the app ended before its window showed"; return 1; }
        # The framework names its windows through _NET_WM_NAME, which "xwininfo -name" does not read.
        window=$(xwininfo -root -tree 2>/dev/null | awk -v title="\"$title\"" 'index($0, title) { print $1; exit }')
        if [ -n "$window" ] && xwininfo -id "$window" 2>/dev/null | grep -q "Map State: IsViewable"; then return 0; fi
        sleep 0.1
    done
    window_problem="the app's window did not show"
    return 1
}

# start_work_area <log name>...: a temporary folder (work) that is removed at exit, together with
# every process listed in pids (killed); fail <reason> then prints the reason and the end of each
# named log ("$work/<name>.log") and ends the check.
start_work_area() {
    work=$(mktemp -d)
    pids=()
    work_logs=("$@")
    trap end_work_area EXIT
}

end_work_area() {
    local pid
    for pid in "${pids[@]}"; do
        kill -9 "$pid" 2>/dev/null
    done
    wait 2>/dev/null
    rm -rf "$work"
}

fail() {
    local log
    echo "FAIL: $1"
    for log in "${work_logs[@]}"; do
        [ -f "$work/$log.log" ] && { echo "--- $log output:"; tail -n 40 "$work/$log.log"; }
    done
    exit 1
}

# returning_user_home: HOME in the work area, with the product's settings folder (settings_dir)
# marked as that of a returning user, so that no onboarding window covers the editor.
returning_user_home() {
    export HOME=$work/home
    settings_dir=$HOME/Documents/Lanternfold/Halvorsine/settings
    mkdir -p "$settings_dir" "$work/tmp"
    touch "$settings_dir/wasShownAtLeastOnce.dat"
}

# start_jack_dummy <server name> <log file>: a JACK server of the check's own with the dummy backend
# (JACK_DEFAULT_SERVER names it for the clients the check starts), added to pids; ends the check
# when it does not answer within 60 s. Ask it to end (stop_process) rather than kill it: a server
# killed outright keeps its place in the machine's short list of servers.
start_jack_dummy() {
    export JACK_DEFAULT_SERVER=$1
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$2" 2>&1 &
    pids+=($!)
    jack_wait --wait --timeout 60 >/dev/null 2>&1 || fail "the JACK server did not start"
}

#!/usr/bin/env bash
# What an idle instance of the LV2 build costs in a real host: jalv (no UI) on a JACK server with
# the dummy backend, first with the transport stopped, then rolling with no clip and no MIDI in.
# CPU is the host process's user + system time over the window (/proc/<pid>/stat); wakeups are the
# context switches of each of its threads over the same window (/proc/<pid>/task/*/status).
# A reference synth (the mda JX10 of Debian's mda-lv2) runs the same way in the same run when it is
# installed, as the baseline of what the host and the server alone cost.
#
# With --editor, each plug-in runs in jalv.gtk3 with its editor open on a virtual screen (Xvfb):
# the plug-in's own editor, and jalv's generic controls for the reference synth, which has none.
# An empty X11 editor (bench/empty_editor, built here with cc) runs the same way when it can be
# built, as the floor of the host with an X11 editor open. jalv.gtk3 shows the GTK plug that holds
# an X11 editor before it embeds the plug in its own window, and GTK 3 then keeps that window's
# frame clock running at 60 Hz with nothing to draw (bench/gtk_plug shows it without any editor).
# The empty editor, like the plug-in's own, keeps the plug hidden until it is embedded, which
# avoids that.
#
# usage: bench/idle_cpu.sh <folder holding Halvorsine.lv2> [seconds per window] [--editor]
# Last line: idle: <percent> % of a core (reference <percent> %)
set -uo pipefail

lv2_dir=$(cd "${1:?usage: idle_cpu.sh <folder holding Halvorsine.lv2> [seconds] [--editor]}" && pwd)
seconds=${2:-30}
editor=0
[ "${3:-}" = "--editor" ] && editor=1
uri=https://lanternfold.invalid/plugins/halvorsine
reference_uri=http://drobilla.net/plugins/mda/JX10
empty_editor_uri=urn:halvorsine:bench:empty-editor
bench_dir=$(cd "$(dirname "$0")" && pwd)

tools="jalv jackd jack_wait jack_lsp jack_transport python3"
[ $editor -eq 1 ] && tools="$tools jalv.gtk3 Xvfb"
for tool in $tools; do
    command -v "$tool" >/dev/null 2>&1 || { echo "error: $tool is not installed"; exit 1; }
done
[ -d "$lv2_dir/Halvorsine.lv2" ] || { echo "error: no Halvorsine.lv2 in $lv2_dir"; exit 1; }

work=$(mktemp -d)
jackd_pid=
jalv_pid=
xvfb_pid=

stop_pid() {
    local pid=$1
    [ -n "$pid" ] || return 0
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
}

cleanup() {
    exec 3>&- 2>/dev/null
    stop_pid "$jalv_pid"
    stop_pid "$jackd_pid"
    stop_pid "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home
mkdir -p "$HOME"
if [ $editor -eq 1 ]; then
    # a returning user: no onboarding window over the editor
    mkdir -p "$HOME/Documents/Lanternfold/Halvorsine/settings"
    touch "$HOME/Documents/Lanternfold/Halvorsine/settings/wasShownAtLeastOnce.dat"
    display=90
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
    Xvfb ":$display" -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
    export DISPLAY=":$display"
fi
export JACK_DEFAULT_SERVER=halvorsine_idle_$$
export JACK_NO_AUDIO_RESERVATION=1
export LV2_PATH=$lv2_dir:$work/lv2:/usr/lib/lv2:/usr/local/lib/lv2

jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
jack_wait --wait --timeout 15 >/dev/null 2>&1 || { echo "error: the JACK server did not start"; exit 1; }

# Prints "<percent of a core> <wakeups a second>" for the process over the window, and one line a
# busy thread (name, wakeups a second, share of a core) to stderr.
measure() {
    python3 - "$1" "$2" <<'PYTHON'
import os, sys, time
pid, seconds = int(sys.argv[1]), float(sys.argv[2])
tick = os.sysconf("SC_CLK_TCK")

def cpu():
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])

def threads():
    """Per thread: name, context switches, user + system ticks."""
    result = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            status = open("/proc/%d/task/%s/status" % (pid, tid)).read().splitlines()
            stat = open("/proc/%d/task/%s/stat" % (pid, tid)).read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        values = dict(line.split(":", 1) for line in status if ":" in line)
        count = int(values["voluntary_ctxt_switches"]) + int(values["nonvoluntary_ctxt_switches"])
        result[tid] = (values["Name"].strip(), count, int(stat[11]) + int(stat[12]))
    return result

cpu0, th0, t0 = cpu(), threads(), time.monotonic()
time.sleep(seconds)
cpu1, th1, t1 = cpu(), threads(), time.monotonic()
elapsed = t1 - t0
total = 0.0
for tid, (name, count, ticks) in sorted(th1.items(), key=lambda item: int(item[0])):
    _, count0, ticks0 = th0.get(tid, (name, count, ticks))
    rate = (count - count0) / elapsed
    total += rate
    if rate > 0.0 or ticks > ticks0:
        print("    thread %-8s %-20s %8.1f wakeups/s %6.2f %% of a core"
              % (tid, name, rate, 100.0 * (ticks - ticks0) / tick / elapsed), file=sys.stderr)
print("%.2f %.0f" % (100.0 * (cpu1 - cpu0) / tick / elapsed, total))
PYTHON
}

# Runs one plug-in in jalv and measures it stopped and rolling; sets stopped_cpu and rolling_cpu.
run_plugin() {
    local label=$1 plugin_uri=$2 client=$3
    mkfifo "$work/$client.in"
    if [ $editor -eq 1 ]; then
        jalv.gtk3 -n "$client" "$plugin_uri" <"$work/$client.in" >"$work/$client.log" 2>&1 &
    else
        jalv -x -n "$client" "$plugin_uri" <"$work/$client.in" >"$work/$client.log" 2>&1 &
    fi
    jalv_pid=$!
    exec 3>"$work/$client.in"

    local ready=0
    for _ in $(seq 150); do
        if jack_lsp 2>/dev/null | grep -q "^$client:"; then ready=1; break; fi
        kill -0 "$jalv_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ $ready -ne 1 ]; then
        echo "error: $label did not start in jalv"
        tail -n 20 "$work/$client.log"
        exit 1
    fi
    # The first render of a fresh instance and the loading of its tables are not idle time.
    [ $editor -eq 1 ] && sleep 5
    sleep 5

    echo "$label, transport stopped, ${seconds} s:"
    read -r stopped_cpu stopped_wakeups < <(measure "$jalv_pid" "$seconds")
    echo "  $stopped_cpu % of a core, $stopped_wakeups wakeups/s"

    echo play | jack_transport >/dev/null 2>&1
    sleep 1
    echo "$label, transport rolling with no clip, ${seconds} s:"
    read -r rolling_cpu rolling_wakeups < <(measure "$jalv_pid" "$seconds")
    echo "  $rolling_cpu % of a core, $rolling_wakeups wakeups/s"
    echo stop | jack_transport >/dev/null 2>&1

    exec 3>&-
    stop_pid "$jalv_pid"
    jalv_pid=
}

reference="n/a"
if LV2_PATH=/usr/lib/lv2:/usr/local/lib/lv2 lv2ls 2>/dev/null | grep -qx "$reference_uri"; then
    run_plugin "reference synth (mda JX10)" "$reference_uri" halvorsine_idle_reference
    reference=$(python3 -c "print('%.2f' % max($stopped_cpu, $rolling_cpu))")
else
    echo "reference synth not measured (install Debian's mda-lv2 for it)"
fi

# Builds the empty X11 editor's bundle into $work/lv2; fails when cc, the X11 headers or the LV2
# headers that JUCE's modules carry are missing.
build_empty_editor() {
    local lv2_headers=${JUCE_MODULES_DIR:-/usr/share/juce/modules}/juce_audio_processors/format_types/LV2_SDK/lv2
    local bundle=$work/lv2/empty_editor.lv2
    command -v cc >/dev/null 2>&1 && [ -d "$lv2_headers" ] || return 1
    mkdir -p "$bundle"
    cp "$bench_dir/empty_editor/manifest.ttl" "$bundle/"
    cc -shared -fPIC -O2 -I"$lv2_headers" -o "$bundle/empty_editor.so" \
        "$bench_dir/empty_editor/empty_editor.c" -lX11 >"$work/empty_editor_build.log" 2>&1
}

empty_editor="n/a"
if [ $editor -eq 1 ]; then
    if build_empty_editor; then
        run_plugin "empty X11 editor" "$empty_editor_uri" halvorsine_idle_empty
        empty_editor=$(python3 -c "print('%.2f' % max($stopped_cpu, $rolling_cpu))")
    else
        echo "empty X11 editor not measured (needs cc, the X11 headers and JUCE's LV2 headers)"
    fi
fi

run_plugin "Halvorsine" "$uri" halvorsine_idle
idle=$(python3 -c "print('%.2f' % max($stopped_cpu, $rolling_cpu))")

[ $editor -eq 1 ] && echo "with the editor open (jalv.gtk3 on Xvfb); an empty X11 editor there: $empty_editor % of a core"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "idle: $idle % of a core (reference $reference %)"

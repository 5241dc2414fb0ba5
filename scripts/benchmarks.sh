#!/usr/bin/env bash
# Runs every benchmark in full (not the smoke runs ctest makes) from a built tree and writes
# docs/benchmarks.md: each benchmark's last line, whether it met its target, and what the figures
# depend on (date, commit, CPU, cores, load at the start). Figures from a loaded machine are not
# comparable with those of a quiet one, so the load is written next to them. It begins with the
# figures users ask about, against their goals (the README links them).
#
# usage: scripts/benchmarks.sh [build folder] [benchmark name ...]
#   With names, only those run (e.g. LibraryRenderBench idle_cpu); the page still lists all, the
#   others as "not run".
#   BENCH_CORE=<n> pins the single-threaded render benchmarks to core n (default: the last core).
#   BENCH_IDLE_SECONDS=<s> sets idle_cpu.sh's window (default 15).
set -uo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
[ $# -gt 0 ] && shift
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    echo "benchmarks.sh: no configured build in '$build'; run ./test.sh or ./run.sh first." >&2
    exit 1
fi

core=${BENCH_CORE:-$(( $(nproc --all) - 1 ))}
idle_seconds=${BENCH_IDLE_SECONDS:-15}
out=docs/benchmarks.md
logs="$build/benchmark-logs"
mkdir -p "$logs"

# name[:variant]|arguments|pinned (1: one core, as the render targets are stated)|what it measures
benchmarks=(
    "LibraryRenderBench|--passes 3|1|every patch of the built-in library rendered against eight bars, first pass, against writing the clips directly"
    "LibraryRenderBench:lengths|--lengths|1|microseconds per patch at 2, 8, 32 and 128 bars, a chord per bar and per beat, pages in place"
    "OfflineRenderBench||1|one offline render of a four-pattern page over eight bars against writing its events directly"
    "PatchRenderBench||1|one patch rendered as a render job does it"
    "RenderCancelBench||1|how soon a render ends once asked to, against the whole render"
    "LiveEditBench||0|live blocks of 256 samples at 48 kHz, alone and while an editor writes 512-step patterns"
    "PreviewSynthBench||0|one preview-synthesizer block with a dense clip and two library clips, against bare FluidSynth on the same events"
    "SharedSoundFontBench||0|resident memory as one, two and three instances play the same 300 MB SoundFont, against the first"
    "InstanceStartBench||0|a plug-in instance's start after the first, against a bare FluidSynth synthesizer loading the same SoundFont"
    "FirstProgressionLoadBench||0|the first click after a start that loads a progression (example chords, a recent one, a factory one) or confirms one with OK, against the same click later"
    "ChordTransformationBench||0|a chord through a cached transformer chain against the full computation"
    "PatternRegistryBench||0|a pattern lookup by id, quiet and while another thread registers patterns"
    "MainPageTilesBench||0|the main page with a tile for every patch after confirming a progression"
    "OutsideXmlBench||0|refusing hostile XML, and an ordinary preset document against JUCE's parser"
    "ProgressionLoadBench||0|loading a 1 MB progression file against one a tenth of its size; 60,000 events in random, falling and rising order"
    "ConverterSelectAllBench||0|\"Select all\" in the converter on 6,000 notes against one refresh"
    "PianoRollPaintBench||0|the converter's piano roll at two million bars against eight bars"
    "ExportWriteBench||0|the whole library's clips written as the export writes them, against the same bytes written directly and one sync"
)

wanted() {
    [ ${#selected[@]} -eq 0 ] && return 0
    local name
    for name in "${selected[@]}"; do [ "$name" = "$1" ] && return 0; done
    return 1
}
selected=("$@")

targets=()
for entry in "${benchmarks[@]}"; do
    name=${entry%%|*}
    name=${name%%:*}
    wanted "$name" && targets+=("$name")
done
if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$build" --target "${targets[@]}" || { echo "benchmarks.sh: the build failed" >&2; exit 1; }
fi

commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
git diff --quiet HEAD 2>/dev/null || commit="$commit (with uncommitted changes)"
cpu=$(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -1)
cores=$(nproc --all)
load=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M UTC')

rows=()
status=0
for entry in "${benchmarks[@]}"; do
    IFS='|' read -r name arguments pinned what <<<"$entry"
    variant=
    [[ $name == *:* ]] && variant=${name#*:} && name=${name%%:*}
    label="$name${variant:+ $arguments}"
    if ! wanted "$name"; then
        rows+=("| \`$label\` | $what | not run | |")
        continue
    fi
    binary="$build/bench/$name"
    log="$logs/$name${variant:+-$variant}.log"
    rm -f "$log"
    if [ ! -x "$binary" ]; then
        rows+=("| \`$label\` | $what | not built | |")
        status=1
        continue
    fi
    prefix=()
    [ "$pinned" = 1 ] && command -v taskset >/dev/null && prefix=(taskset -c "$core")
    echo "== $label" >&2
    # shellcheck disable=SC2086
    "${prefix[@]}" "$binary" $arguments >"$log" 2>&1
    rc=$?
    last=$(grep -v '^[[:space:]]*$' "$log" | tail -1)
    case $rc in
        0) verdict="met" ;;
        *) verdict="missed (exit $rc)"; status=1 ;;
    esac
    echo "   $last" >&2
    rows+=("| \`$label\` | $what | \`${last//|/\\|}\` | $verdict |")
done

idle_rows=()
lv2_parent="$build/Halvorsine_artefacts/Release/LV2"
if wanted idle_cpu; then
    rm -f "$logs"/idle_cpu*.log
    if [ -d "$lv2_parent/Halvorsine.lv2" ] && command -v jalv >/dev/null && command -v jackd >/dev/null; then
        for mode in "" "--editor"; do
            label=${mode:-"no editor"}
            label=${label#--}
            echo "== idle_cpu.sh $mode" >&2
            bench/idle_cpu.sh "$lv2_parent" "$idle_seconds" $mode >"$logs/idle_cpu${mode}.log" 2>&1
            last=$(grep -v '^[[:space:]]*$' "$logs/idle_cpu${mode}.log" | tail -1)
            echo "   $last" >&2
            empty_editor=$(grep -o 'an empty X11 editor there: .*' "$logs/idle_cpu${mode}.log")
            idle_rows+=("| $label | \`$last\`${empty_editor:+ ($empty_editor)} |")
        done
    else
        idle_rows+=("| | not run: needs the LV2 build, jalv and jackd (\`scripts/setup-deps.sh\` installs them) |")
    fi
fi

# Figures only from this run: the log of a benchmark left out may be an earlier run's.
last_of() { wanted "${1%%-*}" && grep -v '^[[:space:]]*$' "$logs/$1.log" 2>/dev/null | tail -1; }
figure() { last_of "$1" | grep -oE "$2" | head -1 | grep -oE '[0-9]+([.][0-9]+)?' | head -1; }
or_none() { [ -n "$1" ] && echo "$1${2:-}" || echo "not measured"; }
idle_of() { last_of "$1" | sed -n 's/^idle: \([0-9.]*\) % of a core (reference \([0-9.]*\) %)$/\1 % (reference synth \2 %)/p'; }
lengths_table=
wanted LibraryRenderBench &&
    lengths_table=$(sed -n '/^us per patch/,/^lengths:/p' "$logs/LibraryRenderBench-lengths.log" 2>/dev/null | grep -v '^lengths:')

# The figures users ask about, against their goals.
goals() {
    echo "| | goal | measured |"
    echo "|---|---|---|"
    echo "| the whole library (467 patches, eight bars), first pass, one core | at most 0.05 s | $(or_none "$(figure LibraryRenderBench 'patches, [0-9.]+ s')" " s") |"
    echo "| an offline render against writing its events directly | at most 2.5 times | $(or_none "$(figure OfflineRenderBench 'direct write: *[0-9.]+')" " times") |"
    echo "| 128 bars against 8 bars, a chord per beat | at most 20 times | $(or_none "$(figure LibraryRenderBench-lengths 'cost [0-9.]+ times')" " times") |"
    echo "| the preview synthesizer against bare FluidSynth on the same events (p99, 512 samples) | at most 1.1 times | $(or_none "$(figure PreviewSynthBench 'ratio [0-9.]+')" " times") |"
    echo "| a plug-in instance's start after the first | at most 50 ms | $(or_none "$(figure InstanceStartBench 'first: [0-9.]+ ms')" " ms") |"
    echo "| the first click after a start that loads a progression or confirms it | under 0.2 s | $(or_none "$(figure FirstProgressionLoadBench 'first progression load: [0-9.]+ s')" " s") |"
    local orders empty
    orders=$(last_of ProgressionLoadBench | grep -oE 'random [0-9.]+ s, falling [0-9.]+ s, rising [0-9.]+ s' | head -1)
    echo "| a progression file of 60,000 events in random, falling and rising order | under 0.5 s each | $(or_none "$orders") |"
    echo "| an idle instance in jalv, no editor | under 1 % of a core | $(or_none "$(idle_of idle_cpu)") |"
    empty=
    wanted idle_cpu && empty=$(grep -o 'an empty X11 editor there: [0-9.]* %' "$logs/idle_cpu--editor.log" 2>/dev/null | grep -oE '[0-9.]+ %')
    echo "| an idle instance in jalv, main page open | under 1.5 % of a core | $(or_none "$(idle_of idle_cpu--editor)")${empty:+; an empty X11 editor in the same host $empty} |"
}

{
    echo "# Benchmark figures"
    echo
    echo "Written by \`scripts/benchmarks.sh\`; do not edit by hand. Run it again before landing a change"
    echo "that could move a figure. Each benchmark compares against a baseline measured in the same run;"
    echo "its program exits non-zero when it misses its target. Full output: \`$logs/\`."
    echo
    echo "- Date: $started"
    echo "- Commit: $commit"
    echo "- CPU: ${cpu:-unknown}, $cores cores"
    echo "- Load average at the start: $load"
    echo "- Render benchmarks pinned to core $core (\`taskset\`)"
    echo
    echo "## Against their goals"
    echo
    goals
    echo
    echo "## Every benchmark"
    echo
    echo "| benchmark | what it measures | last line | target |"
    echo "|---|---|---|---|"
    printf '%s\n' "${rows[@]}"
    if [ -n "$lengths_table" ]; then
        echo
        echo "## How a render's cost grows with the progression"
        echo
        echo "\`LibraryRenderBench --lengths\`:"
        echo
        echo '```'
        echo "$lengths_table"
        echo '```'
    fi
    if [ ${#idle_rows[@]} -gt 0 ]; then
        echo
        echo "## Idle cost in a host"
        echo
        echo "\`bench/idle_cpu.sh\`: the LV2 build in jalv on a JACK dummy server, ${idle_seconds} s with the"
        echo "transport stopped and ${idle_seconds} s rolling, against a reference synth in the same run."
        echo
        echo "| | last line |"
        echo "|---|---|"
        printf '%s\n' "${idle_rows[@]}"
    fi
} >"$out"

echo "benchmarks.sh: wrote $out" >&2

exit $status

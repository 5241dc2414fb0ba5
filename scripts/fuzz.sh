#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build-fuzz/, writes the seed corpus from files the project makes, and runs every target.
#
#   scripts/fuzz.sh                 each target 600 seconds, up to 3 at a time (FUZZ_JOBS)
#   scripts/fuzz.sh 20              each target 20 seconds (what test.sh runs)
#   scripts/fuzz.sh 600 PageXmlFuzz only the named targets
#   scripts/fuzz.sh 0               build and write the seeds only
#
# An input that runs longer than FUZZ_TIMEOUT seconds (default 60) counts as a hang. The limit only
# guards against hangs: a loaded machine starves an input of the sanitized build well past 10 s
# (an input of the patch-script corpus took 11 s with every core loaded, 2.5 s alone), and CI must
# not fail on that.
#
# The corpus grows in build-fuzz/corpus/<target>; findings land in build-fuzz/findings/<target>.
# Exits non-zero when any target found a crash, a hang, a leak or a sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
jobs=${FUZZ_JOBS:-3}

# JUCE is compiled with the sanitizers too, so that a memory error inside it (where most of the
# readers' work happens) is found. FUZZ_PREBUILT_JUCE=1 links the Release build's uninstrumented
# JUCE instead, which builds much faster but misses those errors; the choice is applied to an
# existing build-fuzz/ as well.
juce_library=(-DHALVORSINE_FUZZ_JUCE_LIBRARY=)
if [ "${FUZZ_PREBUILT_JUCE:-0}" = 1 ] && [ -f build/libhalvorsine_juce.a ]; then
    juce_library=(-DHALVORSINE_FUZZ_JUCE_LIBRARY="$PWD/build/libhalvorsine_juce.a")
fi
if [ ! -f build-fuzz/build.ninja ]; then
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DHALVORSINE_FUZZ=ON "${juce_library[@]}"
else
    cmake -S . -B build-fuzz "${juce_library[@]}" >/dev/null
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for source in fuzz/*Fuzz.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

cmake --build build-fuzz --parallel "${FUZZ_BUILD_JOBS:-$(nproc)}" --target MakeFuzzSeeds "${targets[@]}"

# The targets keep their data folders in a HOME of their own.
export HOME="$PWD/build-fuzz/home"
mkdir -p "$HOME"
rm -rf build-fuzz/seeds
build-fuzz/fuzz/MakeFuzzSeeds build-fuzz/seeds >/dev/null
# The converter's import is also seeded with the MIDI files its tests write with Debian's mido.
if /usr/bin/python3 -c "import mido" 2>/dev/null; then
    /usr/bin/python3 tests/converter/write_converter_fixtures.py build-fuzz/seeds/MidiConverterImportFuzz \
        || echo "warning: the converter's MIDI seeds could not be written" >&2
fi

if [ "$seconds" = 0 ]; then
    exit 0
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_target() {
    local target=$1
    local corpus=build-fuzz/corpus/$target findings=build-fuzz/findings/$target
    mkdir -p "$corpus" "$findings"
    nice -n 10 "build-fuzz/fuzz/$target" "$corpus" "build-fuzz/seeds/$target" \
        -max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-60}" -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$findings/" >"build-fuzz/$target.log" 2>&1
}

status=0
pids=()
names=()
for target in "${targets[@]}"; do
    run_target "$target" &
    pids+=($!)
    names+=("$target")
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
done

for i in "${!pids[@]}"; do
    target=${names[$i]}
    if wait "${pids[$i]}"; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/$target.log" | grep -o '[0-9]*$' || echo "?")
        echo "$target: ${seconds} s, $runs inputs, no findings"
    else
        echo "$target: FAILED, see build-fuzz/$target.log and build-fuzz/findings/$target/"
        tail -n 40 "build-fuzz/$target.log"
        status=1
    fi
done
exit $status

#!/usr/bin/env bash
# Sets everything up on a Debian machine, builds every target and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"

# A full run writes three builds (Release, ThreadSanitizer, fuzzing) of about 6 GB together; a
# full disk shows up much later as a compiler or linker failure, so say it first.
free_kb=$(df -Pk . | awk 'NR == 2 { print $4 }')
if [ -n "$free_kb" ] && [ "$free_kb" -lt $((10 * 1024 * 1024)) ]; then
    echo "test.sh: only $((free_kb / 1024 / 1024)) GB free on this disk; the builds need about 6 GB." >&2
    echo "test.sh: a full disk stops the build with \"No space left on device\"." >&2
fi

# Where the time goes, for a run that nears CI's limit: each phase's end with the seconds since the
# start.
started=$SECONDS
phase() { echo "test.sh: $1 done after $((SECONDS - started)) s" >&2; }

# What failed, said again at the very end: CI shows only the last lines of a run, and a failed test
# scrolls far up. The summary is also kept in build/test-summary.txt for .ci/run to repeat.
failed=()
stage="setting up"
fail() { failed+=("$1"); status=1; }
summarise() {
    summarised=1
    local line
    if [ ${#failed[@]} -eq 0 ]; then
        line="test.sh: every stage passed in $((SECONDS - started)) s on $(nproc) cores"
    else
        line="test.sh: FAILED: $(IFS=';'; echo "${failed[*]}" | sed 's/;/; /g') (after $((SECONDS - started)) s on $(nproc) cores)"
    fi
    echo
    echo "$line"
    mkdir -p build
    echo "$line" > build/test-summary.txt
}
# A set-up or build step that fails ends the script at once (set -e): say which.
summarised=0
onExit() {
    local rc=$?
    if [ "$summarised" = 0 ] && [ "$rc" != 0 ]; then
        failed+=("stopped in $stage (exit $rc), see above")
        summarise
    fi
}
trap onExit EXIT
# The names of a ctest run's failed tests, on one line.
failedTests() {
    local log="$1/Testing/Temporary/LastTestsFailed.log" names=""
    [ -f "$log" ] && names=$(cut -d: -f2- "$log" | head -n 20 | paste -sd ' ' -)
    echo "${names:-see above}"
}

scripts/setup-deps.sh
phase "setting up the dependencies"
stage="the Release build"
scripts/configure.sh
jobs=$(nproc)
cmake --build build --parallel "$jobs"
phase "the Release build"

# The concurrency tests run once more under ThreadSanitizer, in a build of their own.
if compgen -G "tests/*/*Concurrency*Test.cpp" >/dev/null; then
    stage="the ThreadSanitizer build"
    if [ ! -f build-tsan/build.ninja ]; then
        cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVORSINE_TSAN=ON
    fi
    cmake --build build-tsan --parallel "$jobs"
    phase "the ThreadSanitizer build"
fi

status=0
(cd build && ctest --output-on-failure --parallel "$jobs" --timeout 600) || fail "Release tests: $(failedTests build)"
phase "the Release tests"
if [ -d build-tsan ] && [ -f build-tsan/CTestTestfile.cmake ]; then
    (cd build-tsan && ctest --output-on-failure --parallel "$jobs" --timeout 900) || fail "ThreadSanitizer tests: $(failedTests build-tsan)"
    phase "the ThreadSanitizer tests"
fi

# Every fuzz target for a short run against its corpus, seeded from files the project writes.
if [ "${HALVORSINE_SKIP_FUZZ:-0}" != 1 ] && command -v clang++ >/dev/null 2>&1; then
    fuzz_log=$(mktemp)
    { rc=0; FUZZ_JOBS=$jobs FUZZ_BUILD_JOBS=$jobs scripts/fuzz.sh 20 || rc=$?; echo $rc > "$fuzz_log.status"; } 2>&1 | tee "$fuzz_log"
    if [ "$(cat "$fuzz_log.status")" != 0 ]; then
        found=$(grep -o '^[A-Za-z]*Fuzz: FAILED' "$fuzz_log" | sed 's/: FAILED//' | paste -sd ' ' - || true)
        fail "fuzzing: ${found:-the fuzz build, see above}"
    fi
    rm -f "$fuzz_log" "$fuzz_log.status"
    phase "the fuzz build and runs"
    # The concurrency tests once more under AddressSanitizer, in the fuzz build that has it already.
    if cmake --build build-fuzz --parallel "$jobs" --target test_concurrency_asan; then
        (cd build-fuzz && ctest --output-on-failure --parallel "$jobs" --timeout 900) || fail "AddressSanitizer tests: $(failedTests build-fuzz)"
    else
        fail "AddressSanitizer build"
    fi
    phase "the AddressSanitizer tests"
fi
summarise
exit $status

#!/usr/bin/env python3
"""Keeps the tests independent of the machine's speed and load.

A test may not assert on how long something took, nor on what happens inside a time window: CI
may run on two loaded cores. Every call in tests/ and fuzz/ (C++, and the shell, Lua and Python
scripts of the host checks) that reads a clock, sleeps, runs a command under a time-out, runs the
message loop for a time (`runDispatchLoopUntil`: use `pumpMessages` or `pumpUntil`), or waits
with a time limit must be listed in ALLOWED below with the reason it is harmless (a hang guard of
30 s or more, a timestamp written into a file, a pause that only spreads work out). A
`pumpUntil` with an explicit time limit under 30 s is a finding too; without one it waits
`pumpUntil`'s own hang guard.

Usage: check_test_clocks.py <source dir>. Exits with 1 and lists every site not allowed, and every
allow-list entry that no longer matches anything (so the list stays true).
"""

import fnmatch
import os
import re
import sys

CLOCK = re.compile(
    r"getMillisecondCounter|getHighResolutionTicks|currentTimeMillis|getCurrentTime\b"
    r"|steady_clock|high_resolution_clock|system_clock|::now\s*\(|\bclock_gettime|\bgettimeofday"
    r"|sleep_for|sleep_until|Thread::sleep|\busleep\b|\bnanosleep\b|callAfterDelay"
    r"|wait_for|wait_until|\.wait\s*\(\s*(?!\)|-1\s*\)|lock\b)|waitForThreadToExit\s*\(\s*(?!-1)"
    r"|stopThread\s*\(\s*(?!-1)|runDispatchLoopUntil")
PUMP_UNTIL = re.compile(r"\bpumpUntil\s*\(")
# The same in the scripts: sleeps, time-outs, clock reads.
SCRIPT_CLOCK = re.compile(
    r"\bsleep\s+[\d.$]|\busleep\b|\btimeout\s+[\d$]|--timeout\b|\btimeout\s*=|\bdate\s+\+%s"
    r"|\bos\.time\b|\bos\.clock\b|\btime\.(?:sleep|time|monotonic|perf_counter)\b|\bSECONDS\b")
SCRIPT_COMMENT = {".sh": "#", ".py": "#", ".lua": "--"}
HANG_GUARD_MS = 30000

# (file pattern under the source dir, regular expression the line must match, why it is allowed).
# Name the site by what the line says, not by its line number.
ALLOWED = [
    ("tests/support/TestSupport.cpp", r"getMillisecondCounter", "pumpUntil's hang guard, 60 s"),
    ("tests/support/TestSupport.cpp", r"runDispatchLoopUntil \(5\)", "pumpUntil's polling between looks at its condition"),
    ("fuzz/FuzzSupport.h", r"runDispatchLoopUntil \(1\)",
     "keeps the fuzz model's message queue short; nothing is asserted on what it delivers"),
    ("tests/support/TestSupport.*", r"bool pumpUntil \(", "pumpUntil itself: its default is the 60 s hang guard"),
    ("tests/ui/UiTestSupport.h", r"usleep \(50000\)",
     "polls for the virtual screen's socket; a server not up within 30 s (hang guard) is tried under another number"),
    ("tests/*", r"Time::getCurrentTime\(\)", "the time stamp of a mouse event, zip entry or file; nothing timed"),
    ("tests/plugin/CcTickManagerTest.cpp", r"getMillisecondCounterHiRes\(\) \* 0.001",
     "a message stamp for JUCE's MidiMessageCollector, which reads the same clock; nothing timed"),
    ("tests/preview/SynthAudioSourceTest.cpp", r"getMillisecondCounterHiRes\(\) \* 0.001",
     "a message stamp for JUCE's MidiMessageCollector, which reads the same clock; nothing timed"),
    ("tests/generator/BuiltInLibraryRenderTest.cpp", r"getMillisecondCounterHiRes",
     "prints how long the library took, for the log; asserts nothing on it"),
    ("tests/generator/RenderTestSupport.h", r"released\.wait \(testsupport::hangGuardMilliseconds\)",
     "a held render waits for its release; hang guard, 60 s"),
    ("tests/ui/EditorTest.cpp", r"released\.wait \(testsupport::hangGuardMilliseconds\)",
     "a factory-data extraction held in the middle of a file waits for its release; hang guard, 60 s"),
    ("tests/ui/SoundMenuTest.cpp", r"(released|reached)\.wait \(testsupport::hangGuardMilliseconds\)",
     "a sound list held on its thread and the test meet at these; hang guard, 60 s"),
    ("tests/ui/FactoryInstallConcurrencyTest.cpp", r"(released|reached)\.wait \(testsupport::hangGuardMilliseconds\)",
     "the windowed installation held at its last entry and the test meet at these; hang guard, 60 s"),
    ("tests/generator/FailedWritesKeepOldFilesTest.cpp", r"(startDone|inFlight)\.wait \(testsupport::hangGuardMilliseconds\)",
     "a save held in flight and the instance start that runs meanwhile meet at these; hang guard, 60 s"),
    ("tests/preview/PreviewTestSupport.h", r"wait_for \(lock, std::chrono::milliseconds \(testsupport::hangGuardMilliseconds\)",
     "waits for a held walk of the sound list to begin; hang guard, 60 s"),
    ("tests/preview/PreviewSynthConcurrencyTest.cpp", r"blocksWentOn\.wait \(testsupport::hangGuardMilliseconds\)",
     "a held SoundFont load waits for the audio thread's blocks; hang guard, 60 s"),
    ("tests/preview/PreviewTestSupport.h", r"release\.wait \(testsupport::hangGuardMilliseconds\)",
     "the starting sound's read held until the test lets it go; hang guard, 60 s"),
    ("tests/preview/PreviewSynthConcurrencyTest.cpp", r"reading\.wait \(testsupport::hangGuardMilliseconds\)",
     "waits for the background read to reach its checkpoint; hang guard, 60 s"),
    ("tests/preview/PreviewSoundsTest.cpp", r"(release|reading)\.wait \(testsupport::hangGuardMilliseconds\)",
     "the starting sound's read held at its checkpoint until the test lets it go; hang guard, 60 s"),
    ("tests/preview/PreviewSynthConcurrencyTest.cpp", r"click\.wait_for \(std::chrono::milliseconds \(testsupport::hangGuardMilliseconds\)\)",
     "a click that waited for the held read would never return; hang guard, 60 s"),
    ("tests/preview/OutsideSoundFilesTest.cpp", r"release\.wait \(testsupport::hangGuardMilliseconds\)",
     "a load held until the test lets it go; only a hang guard"),
    ("tests/preview/OutsideSoundFilesTest.cpp", r"reached\.wait \(testsupport::hangGuardMilliseconds\)",
     "waits for the background load to reach its checkpoint; only a hang guard"),
    ("tests/plugin/LiveEditConcurrencyTest.cpp", r"blocksDone\.wait \(testsupport::hangGuardMilliseconds\)",
     "an editor parked in a hold of the engine's gate lets go once the blocks are done; hang guard, 60 s"),
    ("tests/plugin/LiveEditConcurrencyTest.cpp", r"editorDone\.wait \(testsupport::hangGuardMilliseconds\)",
     "a block in progress waits for the editor's changes, which an editor that waited for the block never ends; hang guard, 60 s"),
    ("tests/foundation/OutsideXmlTest.cpp", r"wait_for \(std::chrono::seconds \(60\)\)",
     "a reader that blocked on a FIFO; hang guard, 60 s"),
    ("tests/support/OutsideFixtures.h", r"wait_for \(std::chrono::milliseconds \(hangGuardMilliseconds\)\)",
     "withinHangGuard: a reader that hung on a pipe or a link loop ends the program; hang guard, 60 s"),
    ("tests/ui/LeftColumnTest.cpp", r"sleep_for \(std::chrono::milliseconds \(3\)\)",
     "paces a thread's messages so the queue holds a few at a time; the test waits on counts"),
    ("tests/ui/SidePanelTest.cpp", r"callAfterDelay \(PlaybackDisplayComponent::stopConfirmDelay \+ 1",
     "a marker timer due after the bar's deferred check: timers fire in order, nothing timed"),
    ("tests/plugin/PluginMessageLoopIdlerTest.cpp", r"getMillisecondCounter", "waitFor's hang guard, 60 s"),
    ("tests/plugin/PluginMessageLoopIdlerTest.cpp", r"juce::Thread::sleep \(1\);",
     "the plug-in-style loop's own 1 ms sleep, the test's metronome and pacing of its blocks"),
    ("tests/plugin/PluginMessageLoopIdlerTest.cpp", r"juce::Thread::sleep \(5\);", "waitFor's polling"),
    ("tests/plugin/PluginMessageLoopIdlerTest.cpp", r"juce::Thread::sleep \(50\);",
     "waits for a quiet window: 1.5 s in which nothing wakes the loop, taken as the end of the instance's "
     "start-up before the counted blocks; hang guard, 30 s"),
    ("tests/plugin/PluginMessageLoopIdlerTest.cpp", r"(started|markerRan|delivered)\.wait \(testsupport::hangGuard",
     "hang guard, 60 s"),
    ("tests/plugin/PluginMessageLoopIdlerTest.cpp", r"stopThread \(testsupport::hangGuardMilliseconds\)",
     "a stop must end the loop's wait, which lasts ten times as long; hang guard, 60 s"),
    ("tests/plugin/host_check/JackMidiProbe.cpp", r"steady_clock|seconds \(60\)|milliseconds \(10\)",
     "waitUntil: polls the JACK callback's counts; hang guard, 60 s"),
    ("tests/plugin/host_check/JackMidiProbe.cpp", r"sleep_for \(stillFor\)|milliseconds \(20\)",
     "the forced skips: how long the host process, and the held tempo master a little longer, stay stopped; "
     "the stretches are measured in frames, nothing is timed by them"),
    ("tests/plugin/host_check/JackMidiProbe.cpp", r"milliseconds \(1\)",
     "the held tempo master's cycle polls for its release; nothing is timed by it"),
    # The host checks' scripts.
    ("tests/support/check_common.sh", r'kill -0 "\$pid" 2>/dev/null \|\| return 0; sleep 0\.1',
     "clean-up: a process that was asked to end gets a moment before SIGKILL; nothing is asserted"),
    ("tests/*.sh", r"^sleep 0\.1$|seq 600\).*sleep 0\.1",
     "polls for a socket, ports, a window or a process's end; 600 polls are the hang guard, 60 s"),
    ("tests/*.sh", r"jack_wait --wait --timeout 60 ", "waits for the JACK server to start; hang guard, 60 s"),
    ("tests/support/editor_scale_common.sh", r"^sleep 0\.4$",
     "polls what the editor's window shows on the screen, each look a python start; 100 looks are the hang guard, 40 s or more"),
    ("tests/support/editor_scale_common.sh", r"^sleep 0\.3$",
     "a lower bound: the framework's menu ignores a button released within 250 ms of its opening; nothing is timed"),
    ("tests/plugin/host_check/run_jalv_check.sh", r"jackd .*--timeout 10000 ",
     "the time JACK gives a client in one cycle of its synchronous mode before it drops it; a hang guard "
     "for the server, not a wait of the check"),
    ("tests/plugin/host_check/run_jalv_check.sh", r'^timeout 300 "\$probe"',
     "ends a probe that hangs outside its own waits (each with a 60 s hang guard); hang guard, 300 s"),
    ("tests/plugin/host_check/run_ardour_check.sh", r'timeout 120 "\$scanner"', "the VST3 scan; hang guard, 120 s"),
    ("tests/ui/run_ardour_editor_scale_check.sh", r'timeout 120 "\$scanner"', "the VST3 scan; hang guard, 120 s"),
    ("tests/ui/run_ardour_editor_scale_check.sh", r'timeout 360 ardour7-lua ',
     "ends an Ardour that hangs outside the session script's waits (each with a 60 s hang guard); hang guard, 360 s"),
    ("tests/ui/run_ardour_editor_scale_check.sh", r"^sleep 1$",
     "a lower bound: the mixer replaces the editor before the double click on its processor; a click "
     "too early is repeated until the plug-in's window shows, nothing is timed"),
    ("tests/plugin/host_check/run_ardour_check.sh", r'timeout 360 "\$lua_tool"',
     "ends an Ardour that hangs outside the session script's waits (each with a 60 s hang guard); hang guard, 360 s"),
    ("tests/plugin/host_check/ardour_session.lua", r"usleep \(10000\)",
     "wait_until's polling of a count or a position; hang guard, 60 s"),
]

SUFFIXES = (".h", ".hpp", ".cpp", ".mm")
SCRIPT_SUFFIXES = tuple(SCRIPT_COMMENT)


def strip_comment(line):
    at = line.find("//")
    return line if at < 0 else line[:at]


def call_arguments(text, open_paren):
    """The top-level arguments of the call whose '(' is at open_paren, or None if unbalanced."""
    depth, start, args = 0, open_paren + 1, []
    for i in range(open_paren, len(text)):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append(text[start:i].strip())
                return args
        elif c == "," and depth == 1:
            args.append(text[start:i].strip())
            start = i + 1
    return None


def script_findings_in(path):
    comment = SCRIPT_COMMENT[os.path.splitext(path)[1]]
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    found = []
    for number, line in enumerate(lines, 1):
        code = line.strip()
        if code.startswith(comment):
            continue
        if SCRIPT_CLOCK.search(code):
            found.append((number, code))
    return found


def findings_in(path, rel):
    if path.endswith(SCRIPT_SUFFIXES):
        return script_findings_in(path)
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    code = [strip_comment(l) for l in lines]
    text = "\n".join(code)
    found = []
    for number, line in enumerate(code, 1):
        if CLOCK.search(line):
            found.append((number, lines[number - 1].strip()))
    for match in PUMP_UNTIL.finditer(text):
        args = call_arguments(text, match.end() - 1)
        if args is None or len(args) < 2:
            continue
        limit = args[-1].replace("'", "")
        number = text.count("\n", 0, match.start()) + 1
        if not re.fullmatch(r"\d+", limit) or int(limit) < HANG_GUARD_MS:
            found.append((number, lines[number - 1].strip()))
    return sorted(set(found))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    used = set()
    bad = []
    for top in ("tests", "fuzz"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(SUFFIXES + SCRIPT_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                for number, line in findings_in(path, rel):
                    allowed = [i for i, (pattern, regex, _) in enumerate(ALLOWED)
                               if fnmatch.fnmatch(rel, pattern) and re.search(regex, line)]
                    used.update(allowed)
                    if not allowed:
                        bad.append(f"{rel}:{number}: {line}")
    stale = [f"{pattern}: /{regex}/ ({why})" for i, (pattern, regex, why) in enumerate(ALLOWED)
             if i not in used]
    for b in bad:
        print("clock call not allowed in a test: " + b)
    for s in stale:
        print("allow-list entry that matches nothing: " + s)
    if bad or stale:
        print("A test must not depend on the machine's speed: inject the clock, meet at a latch or "
              "a barrier, count iterations, or give a hang guard of 30 s or more and list it in "
              "scripts/check_test_clocks.py with its reason.")
        return 1
    print(f"check_test_clocks: {len(used)} allowed clock sites, none other")
    return 0


if __name__ == "__main__":
    sys.exit(main())

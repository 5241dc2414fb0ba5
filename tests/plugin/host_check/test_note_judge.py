"""The note-by-note judge of the host checks passes a take Ardour played right and fails it with
each fault a host check is there to catch put in: a note played twice (early, then on time, as a
clock that delivers ticks again does), a restart of the clip, a note left out, a note late by more
than two ticks, the wrong bar's pitch; and a loop's passes each from the clip's tick 0.

usage: test_note_judge.py [take file]: NOTE lines as ardour_session.lua prints them, of the gallop's
state rolled from the song's start at a steady tempo; without one, eight quarter notes of the
gallop each a tick behind the grid, as the clip plays them from its second tick."""
import contextlib
import io
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import note_judge  # noqa: E402

TICK = 1.0 / note_judge.TICKS_PER_QUARTER


def take(path):
    heard = []
    for line in open(path):
        fields = line.split()
        if fields and fields[0] == "NOTE":
            whole, ticks = (int(v) for v in fields[6].split(":"))
            heard.append((int(fields[3]), whole + ticks / 1920.0, ""))
    return heard


def faults_of(heard, start, until):
    due, required = note_judge.rolled_to("gallop", heard, start, until)
    with contextlib.redirect_stdout(io.StringIO()) as printed:
        passed = note_judge.report("take", "gallop", heard, due, required)
    return passed, printed.getvalue()


def main(path=None):
    recorded = take(path) if path else [(p, q + TICK, "") for q, p in note_judge.due_notes("gallop", 0.0, 8.0)]
    until = max(q for _, q, _ in recorded)
    # Notes of the take past its fifth quarter note, where each change goes in.
    i = next(k for k, (_, q, _) in enumerate(recorded) if q > 5.0)
    pitch, at, _ = recorded[i]
    grid = round(at * 4) / 4
    restart = [(p, q + at - recorded[0][1], "") for p, q, _ in recorded[:6]]
    cases = [
        ("the take played right", recorded, True, ""),
        ("a note played twice, first early", recorded[:i] + [(pitch, grid - 0.5 * TICK, "")] + recorded[i:], False, "EARLY"),
        ("a note played twice, on time", recorded[:i + 1] + [recorded[i]] + recorded[i + 1:], False, "TWICE"),
        ("the clip restarted", recorded[:i] + restart, False, "RESTART"),
        ("a note left out", recorded[:i] + recorded[i + 1:], False, "MISSING"),
        ("a note three ticks late", recorded[:i] + [(pitch, grid + 3 * TICK, "")] + recorded[i + 1:], False, "LATE"),
        ("the wrong quarter's pitch", recorded[:i] + [(pitch + 1, at, "")] + recorded[i + 1:], False, "WRONG"),
        ("the take stopped short", recorded[:i], False, "MISSING"),
    ]
    failures = 0
    for name, heard, should_pass, said in cases:
        passed, printed = faults_of(heard, 0.0, until)
        ok = passed == should_pass and said in printed
        print("%s %s" % ("ok  " if ok else "FAIL", name))
        if not ok:
            failures += 1
            print(printed)

    # A loop from quarter 4.25 to 7.25 played right, made from the recorded notes moved by a
    # quarter and a sixteenth, and the same loop's second pass on the song's grid from 4.0.
    one_pass = [(p, 4.25 + q + TICK, "") for p, q, _ in recorded if q < 3.0 - 1e-9]
    due = note_judge.looped_due_notes("gallop", 4.25, 7.25, 2)
    for name, heard, should_pass in (("a loop, each pass from the clip's tick 0", one_pass * 2, True),
                                      ("a loop whose second pass keeps the song's grid",
                                       one_pass + [(p, q - 0.25, "") for p, q, _ in one_pass[1:]], False)):
        with contextlib.redirect_stdout(io.StringIO()) as printed:
            passed = note_judge.report("loop", "gallop", heard, due)
        ok = passed == should_pass
        print("%s %s" % ("ok  " if ok else "FAIL", name))
        if not ok:
            failures += 1
            print(printed.getvalue())
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]) if len(sys.argv) <= 2 else __doc__)

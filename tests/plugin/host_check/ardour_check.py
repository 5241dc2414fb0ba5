"""Helpers of run_ardour_check.sh.

ardour_check.py inject <session file> <class id>
    puts the check's state into the first VST3 plug-in of a saved session, as the host keeps it
    (the component state in the layout of a preset file, base64).
ardour_check.py check [--controllers] <log> <format> <label>...
    checks the notes the MIDI counter heard in each labelled roll: the clip of the saved state (CLIP,
    the offbeat bass unless given; see note_judge.py) on channel 1, judged note by note against the
    session's tempo map (a tempo ramp included): as many notes as the roll waited for (NOTES), all
    notes due up to ROLL_UNTIL, or LOOP_PASSES passes of the loop LOOP="<first> <last>" (quarter
    notes; the clip's tick 0 at the loop's start on each pass); every note ended, and no wait of the
    session script ended by its hang guard; with --controllers also that the controllers of the MIDI
    source came through. Each note's pitch follows from its place in the song (or the loop), so
    rolls that pass all play the same clip."""
import base64
import os
import re
import sys

import host_state
import note_judge

RATE = 48000
TICKS_PER_BEAT = 96
MAP_TICKS_PER_BEAT = 1920       # the resolution of the positions the session script prints


def inject(session_file, class_id):
    text = open(session_file).read()
    chunk = base64.b64encode(host_state.vst3_preset_stream(class_id)).decode()
    text, count = re.subn(r"(<vst3 [^>]*>.*?<chunk>)[^<]*(</chunk>)", lambda m: m.group(1) + chunk + m.group(2),
                          text, count=1, flags=re.S)
    if count != 1:
        sys.exit("FAIL: no VST3 plug-in state in " + session_file)
    open(session_file, "w").write(text)


def note_of(line):
    """note, channel, transport sample and position in ticks of 1/1,920 quarter note of a NOTE line"""
    fields = line.split()
    whole, ticks = (int(v) for v in fields[6].split(":"))
    return int(fields[3]), int(fields[4]), int(fields[5]), whole * MAP_TICKS_PER_BEAT + ticks


def judge_roll(fmt, label, notes, clip, roll):
    """Judges the notes of a roll note by note (note_judge.py). A roll that lasted until NOTES came
    is judged from the clip's note the first one stands for (a restored clip may miss the first
    notes while it renders) to the last heard; one that rolled to ROLL_UNTIL from the song's start,
    and a loop of LOOP_PASSES passes from the loop's start, must hold every note due in it."""
    heard = [(note, quarters / MAP_TICKS_PER_BEAT, " (sample %d)" % sample) for note, _, sample, quarters in notes]
    if roll == "loop":
        first, end = (float(v) for v in os.environ["LOOP"].split())
        passes = float(os.environ["LOOP_PASSES"])
        due = note_judge.looped_due_notes(clip, first, end, passes + 1)
        required = len(note_judge.looped_due_notes(clip, first, end, passes))
    elif roll == "until":
        due, required = note_judge.rolled_to(clip, heard, 0.0, float(os.environ["ROLL_UNTIL"]))
    else:
        first = heard[0][1] - note_judge.LATE_TICKS / note_judge.TICKS_PER_QUARTER if heard else 0.0
        last = max(q for _, q, _ in heard) + note_judge.EARLY_TICKS / note_judge.TICKS_PER_QUARTER if heard else 0.0
        due, required = note_judge.due_notes(clip, first, last), None
    return note_judge.report("%s %s" % (fmt, label), clip, heard, due, required)


def check(log, fmt, labels, controllers=False):
    lines = open(log).read().splitlines()
    failures = []
    expected_notes = int(os.environ.get("NOTES", "8"))
    clip = os.environ.get("CLIP", "offbeat")
    roll = "loop" if os.environ.get("LOOP_PASSES") else "until" if os.environ.get("ROLL_UNTIL") else "notes"
    for line in lines:
        if line.startswith("HANG %s " % fmt) and line.split()[2] in labels:
            failures.append("%s: the session script gave up waiting (%s)" % (fmt, line))
    for label in labels:
        notes = [note_of(line) for line in lines if line.startswith("NOTE %s %s " % (fmt, label))]
        count = [line for line in lines if line.startswith("COUNT %s %s " % (fmt, label))]
        if not count:
            failures.append("%s %s: no roll reported" % (fmt, label))
            continue
        numbers = [int(v) for v in re.findall(r"\d+", count[0].split(label, 1)[1])]
        note_ons, note_offs = numbers[0], numbers[1]
        print("%s %s: %d note-ons, %d note-offs, %d other events" % (fmt, label, note_ons, note_offs, numbers[2]))
        # The roll lasted until this many notes came, so fewer means a wait that gave up.
        if roll == "notes" and note_ons < expected_notes:
            failures.append("%s %s: %d note-ons, expected the clip's bass on the offbeats" % (fmt, label, note_ons))
        if controllers and numbers[2] == 0:
            failures.append("%s %s: the source's controllers did not come through" % (fmt, label))
        if note_offs < note_ons:
            failures.append("%s %s: %d note-ons but only %d note-offs" % (fmt, label, note_ons, note_offs))
        if any(channel != 1 for _, channel, _, _ in notes):
            failures.append("%s %s: notes on a channel other than 1" % (fmt, label))
        if not judge_roll(fmt, label, notes, clip, roll):
            failures.append("%s %s: the notes are not the clip's, each once, on the song's grid (see above)" % (fmt, label))
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "inject":
        inject(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 5 and sys.argv[1] == "check":
        args = sys.argv[2:]
        controllers = args[0] == "--controllers"
        if controllers:
            args = args[1:]
        sys.exit(check(args[0], args[1], args[2:], controllers))
    else:
        sys.exit(__doc__)

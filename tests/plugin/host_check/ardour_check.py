"""Helpers of run_ardour_check.sh.

ardour_check.py inject <session file> <class id>
    puts the check's state into the first VST3 plug-in of a saved session, as the host keeps it
    (the component state in the layout of a preset file, base64).
ardour_check.py check [--controllers] <log> <format> <label>...
    checks the notes the MIDI counter heard in each labelled roll: the clip of the saved state (its
    bass note on every offbeat: C for the first bar, F for the second, looping) on channel 1, as
    many notes as the roll waited for (NOTES) on consecutive offbeats of the session's tempo map (a
    tempo ramp included), every note ended, and no wait of the session script ended by its hang guard; with --controllers also that the controllers of
    the MIDI source came through. Each note's pitch follows from its beat, so rolls that pass all
    play the same clip."""
import base64
import os
import re
import sys

import host_state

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


def check(log, fmt, labels, controllers=False):
    lines = open(log).read().splitlines()
    failures = []
    expected_notes = int(os.environ.get("NOTES", "8"))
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
        if note_ons < expected_notes:
            failures.append("%s %s: %d note-ons, expected the clip's bass on the offbeats" % (fmt, label, note_ons))
        if controllers and numbers[2] == 0:
            failures.append("%s %s: the source's controllers did not come through" % (fmt, label))
        if note_offs < note_ons:
            failures.append("%s %s: %d note-ons but only %d note-offs" % (fmt, label, note_ons, note_offs))
        beats = []
        for note, channel, sample, quarters in notes:
            beat = int(quarters // MAP_TICKS_PER_BEAT)
            late = quarters - beat * MAP_TICKS_PER_BEAT - MAP_TICKS_PER_BEAT // 2
            late_ticks = late * TICKS_PER_BEAT / MAP_TICKS_PER_BEAT
            expected = 48 if (beat // 4) % 2 == 0 else 53
            print("  note %d on channel %d at sample %d, beat %d + 1/2, %+.2f ticks" % (note, channel, sample, beat, late_ticks))
            if channel != 1:
                failures.append("%s %s: a note on channel %d" % (fmt, label, channel))
            # The clip sounds up to two ticks behind the host's grid (see the other host checks);
            # positions in whole ticks of the map leave a sixteenth of a tick either way.
            if not -1 <= late <= 2 * MAP_TICKS_PER_BEAT // TICKS_PER_BEAT + MAP_TICKS_PER_BEAT // (TICKS_PER_BEAT * 16):
                failures.append("%s %s: note %d at sample %d (beat %.4f) is not on an offbeat"
                                % (fmt, label, note, sample, quarters / MAP_TICKS_PER_BEAT))
            if note != expected:
                failures.append("%s %s: note %d at beat %d, expected %d" % (fmt, label, note, beat, expected))
            # The first notes may fall before a restored clip is ready; once it plays, none is missed.
            if beats and beat != beats[-1] + 1:
                failures.append("%s %s: the note at beat %d follows the one at beat %d" % (fmt, label, beat, beats[-1]))
            beats.append(beat)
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

"""Judges the clip's notes that a real host took from the plug-in, note by note, against the song's
grid: each note of the clip once, in the clip's order, within two ticks of where the song puts it,
and no note where the clip has none (a restart the host did not ask for shows as notes off the grid,
notes played again or a bar's pitch where another's is due).

A clip is a repeating pattern: the offsets of its notes within each quarter note and the pitch of
each of its quarter notes. Where the song puts the clip's tick 0 is the caller's: the song's start,
or a loop's start on each pass.

note_judge.py <clip> <notes file> <from quarter> <until quarter> [--column <n>]...
    judges the "NOTE" lines of the file, of a take that rolled from <from> to <until>: the pitch in
    field 1 and the note's song position in quarter notes in field <n> (2 unless given). With more than one --column (the same notes as a
    listener that hears the plug-in at once or a period later would place them) it passes when the
    notes pass in one of them."""
import math
import sys

TICKS_PER_QUARTER = 96
# The clip sounds up to two ticks behind the song's grid (it starts from its second tick); host
# positions printed in whole ticks of 1/1,920 quarter note leave a little either way.
EARLY_TICKS = 0.1
LATE_TICKS = 2.125

# The host checks' saved states (see host_state.py): a progression of one chord a quarter note,
# C D E F G A B C from C3, under the gallop bass (16ths on 0, 2 and 3 of each beat), and the two-bar
# progression (C, then F) under the offbeat bass.
CLIPS = {
    "gallop": ((0.0, 0.5, 0.75), (48, 50, 52, 53, 55, 57, 59, 60)),
    "offbeat": ((0.5,), (48,) * 4 + (53,) * 4),
}


def due_notes(clip, start, end, origin=0.0):
    """(song quarter, pitch) of the clip's notes from start to before end, its tick 0 at origin."""
    offsets, pitches = CLIPS[clip]
    notes = []
    quarter = math.floor(start - origin)
    while origin + quarter < end:
        for offset in offsets:
            at = origin + quarter + offset
            if start - 1e-9 <= at < end:
                notes.append((at, pitches[quarter % len(pitches)]))
        quarter += 1
    return notes


def looped_due_notes(clip, loop_start, loop_end, until_passes):
    """The notes of a take that loops from loop_start to loop_end, the clip's tick 0 at the loop's
    start on each pass, for that many passes (a fraction for the last)."""
    notes = []
    length = loop_end - loop_start
    passes = 0
    while passes < until_passes:
        end = loop_start + min(1.0, until_passes - passes) * length
        notes += due_notes(clip, loop_start, end, origin=loop_start)
        passes += 1
    return notes


def rolled_to(clip, heard, start, until, origin=0.0):
    """The notes due in a take that rolled from start to until: every one of them must come, and
    those a take that went on a little longer played after it may."""
    last = max([q for _, q, _ in heard], default=start) + EARLY_TICKS / TICKS_PER_QUARTER
    due = due_notes(clip, start, max(until, last), origin)
    return due, len([d for d in due if d[0] < until])


def _fits(heard, due):
    late_ticks = (heard[1] - due[0]) * TICKS_PER_QUARTER
    return heard[0] == due[1] and -EARLY_TICKS <= late_ticks <= LATE_TICKS


def judge(clip, heard, due, required=None, lookahead=12):
    """heard: (pitch, song quarter, what to print of it) in the order they came; due: (song quarter,
    pitch) in the order the clip must play them, of which the first `required` (all unless given)
    must come: the others may, where the take went on a little longer. Returns the report's lines
    and the faults."""
    lines, faults = [], []
    j = 0
    last_matched = None
    pitches = CLIPS[clip][1]
    place = None
    for note in heard:
        pitch, quarter, where = note
        text = "pitch %d at quarter %.4f%s" % (pitch, quarter, where)
        # Where in the clip a pitch that only one of its quarter notes plays puts the note, and
        # whether the clip went back to get there (half the clip forward or more is taken back).
        went_back = None
        if pitches.count(pitch) == 1:
            now = pitches.index(pitch)
            if place is not None and (now - place) % len(pitches) >= len(pitches) // 2:
                went_back = (place, now)
            place = now
        if j < len(due) and _fits(note, due[j]):
            lines.append("  ok      %s, due %.4f (%+.2f ticks)" % (text, due[j][0], (quarter - due[j][0]) * TICKS_PER_QUARTER))
            last_matched = due[j]
            j += 1
            continue
        if last_matched is not None and _fits(note, last_matched):
            faults.append("%s: the note due at %.4f again" % (text, last_matched[0]))
            lines.append("  TWICE   %s, the note due at %.4f again" % (text, last_matched[0]))
            continue
        later = next((k for k in range(j + 1, min(len(due), j + 1 + lookahead)) if _fits(note, due[k])), None)
        if later is not None:
            for k in range(j, later):
                faults.append("pitch %d due at %.4f did not come" % (due[k][1], due[k][0]))
                lines.append("  MISSING pitch %d due at %.4f" % (due[k][1], due[k][0]))
            lines.append("  ok      %s, due %.4f (%+.2f ticks)" % (text, due[later][0], (quarter - due[later][0]) * TICKS_PER_QUARTER))
            last_matched = due[later]
            j = later + 1
            continue
        # Not the next note of the clip: say what the song has near it, and where in the clip a
        # pitch that only one of its quarter notes plays puts the note (a restart shows there).
        near = due[max(0, j - lookahead):]
        if near:
            nearest = min(near, key=lambda d: abs(d[0] - quarter))
            off = (quarter - nearest[0]) * TICKS_PER_QUARTER
            kind = ("EARLY" if off < 0 else "LATE") if nearest[1] == pitch and abs(off) < TICKS_PER_QUARTER / 8 else "WRONG"
            why = "the nearest due is pitch %d at %.4f (%+.2f ticks)" % (nearest[1], nearest[0], off)
        else:
            kind, why = "WRONG", "no note of the clip is due near it"
        if pitches.count(pitch) == 1:
            why += "; pitch %d is the clip's quarter %d" % (pitch, pitches.index(pitch))
        if went_back:
            kind = "RESTART"
            why += "; the clip went back from its quarter %d" % went_back[0]
        faults.append("%s is not the clip's next note: %s" % (text, why))
        lines.append("  %-7s %s: %s" % (kind, text, why))
    for k in range(j, len(due) if required is None else required):
        faults.append("pitch %d due at %.4f did not come" % (due[k][1], due[k][0]))
        lines.append("  MISSING pitch %d due at %.4f" % (due[k][1], due[k][0]))
    return lines, faults


def report(title, clip, heard, due, required=None):
    """Prints the note-by-note judgement and returns whether it passed."""
    lines, faults = judge(clip, heard, due, required)
    print("%s: %d note-ons for %d due, %d faults" % (title, len(heard), len(due) if required is None else required, len(faults)))
    for line in lines:
        print(line)
    for fault in faults:
        print("FAIL: %s: %s" % (title, fault))
    return not faults


def _main(args):
    if len(args) < 4:
        sys.exit(__doc__)
    clip, path, start, until = args[0], args[1], float(args[2]), float(args[3])
    columns, rest = [], args[4:]
    while rest:
        if rest[0] == "--column" and len(rest) >= 2:
            columns, rest = columns + [int(rest[1])], rest[2:]
        else:
            sys.exit(__doc__)
    fields = [line.split() for line in open(path) if line.startswith("NOTE ")]
    results = []
    for column in columns or [2]:
        heard = [(int(f[1]), float(f[column]), "") for f in fields]
        # A take that starts between whole quarter notes starts the clip at the next one.
        due, required = rolled_to(clip, heard, math.ceil(start), until, math.ceil(start))
        results.append(report("%s, positions of field %d" % (path, column), clip, heard, due, required))
        if results[-1]:
            return 0
    return 1


if __name__ == "__main__":
    sys.exit(_main(sys.argv[1:]))

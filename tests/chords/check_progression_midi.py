#!/usr/bin/env python3
"""Reads generated chord-progression MIDI files with mido and checks them against the algorithm
texts they were generated from.

usage: check_progression_midi.py ALGORITHM_TEXT MANIFEST

ALGORITHM_TEXT is the variables-text part that holds the algorithms; MANIFEST has one line per
file: path, algorithm name, root note name and scale name, separated by tabs. Prints what it found
and exits with 1 when any file breaks a rule.
"""

import re
import sys

import mido

SCALE_JUMPS = {
    "Major": [0, 2, 2, 1, 2, 2, 2],
    "Minor": [0, 2, 1, 2, 2, 1, 2],
    "Phrygian": [0, 1, 2, 2, 2, 1, 2],
}
NOTE_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
TICKS_PER_BAR = 384


def read_variables(path):
    variables = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("//", 1)[0].strip()
            if "+=" in line:
                key, value = (part.strip() for part in line.split("+=", 1))
                variables[key] = variables[key] + "\n" + value if key in variables else value
            elif "=" in line:
                key, value = (part.strip() for part in line.split("=", 1))
                variables[key] = value
    return variables


def read_algorithms(path):
    """name -> {'keys', 'scales', 'bars_chords', 'max_passing'} for the listed algorithms."""
    variables = read_variables(path)
    algorithms = {}
    for item in variables.get("chordProgressionGenerators", "").split(";"):
        item = item.strip()
        if not item:
            continue
        name = None
        records = []
        for line in variables[item].split("\n"):
            key, _, value = line.partition(":")
            values = [v.strip() for v in value.split("|") if v.strip()]
            if key.strip() == "Name" and len(values) == 1:
                name = values[0]
            elif values:
                records.append((key.strip().lower(), values))

        info = {"keys": set(), "scales": set(), "bars_chords": set(), "max_passing": 0}
        for key, values in records:
            if key == "key":
                info["keys"].update(v.upper() for v in values)
            elif key == "scale":
                info["scales"].update(values)
            elif key == "bars and chords amount":
                for v in values:
                    bars, chords = (int(x) for x in v.split(","))
                    info["bars_chords"].add((bars, chords))
            elif key == "flow":
                counts = [0]
                for v in values:
                    if v.lower().startswith("add passing chords"):
                        m = re.search(r"\((\d+)\)", v)
                        counts.append(int(m.group(1)) if m else 100)
                info["max_passing"] += max(counts)
        if not info["bars_chords"]:
            info["bars_chords"].add((2, 2))
        algorithms[name] = info
    return algorithms


def check_file(path, info, root_name, scale_name):
    problems = []
    midi = mido.MidiFile(path)
    if midi.ticks_per_beat != 96:
        problems.append("ticks per quarter %d" % midi.ticks_per_beat)
    if len(midi.tracks) != 1:
        return problems + ["%d tracks" % len(midi.tracks)]

    if root_name not in info["keys"]:
        problems.append("key %s not offered" % root_name)
    if scale_name not in info["scales"]:
        problems.append("scale %s not offered" % scale_name)
    root = NOTE_NAMES.index(root_name)
    classes = set()
    note = root
    for jump in SCALE_JUMPS.get(scale_name, []):
        note += jump
        classes.add(note % 12)

    tick = 0
    open_notes = {}   # note -> list of (start tick, chord index), first in first out
    chords = []       # [start tick, notes in order, end ticks]
    for message in midi.tracks[0]:
        tick += message.time
        if message.is_meta:
            continue
        if message.type not in ("note_on", "note_off") or message.channel != 0:
            problems.append("unexpected message %s" % message)
            continue
        if not 0 <= message.note <= 127:
            problems.append("note %d out of range" % message.note)
        if message.type == "note_on" and message.velocity > 0:
            if message.velocity != 100:
                problems.append("velocity %d" % message.velocity)
            if not chords or chords[-1][0] != tick:
                if chords and tick < chords[-1][0]:
                    problems.append("chord start %d after %d" % (tick, chords[-1][0]))
                chords.append([tick, [], []])
            chords[-1][1].append(message.note)
            open_notes.setdefault(message.note, []).append((tick, len(chords) - 1))
        else:
            waiting = open_notes.get(message.note)
            if not waiting:
                problems.append("note-off of %d at %d without a note-on" % (message.note, tick))
                continue
            start, index = waiting.pop(0)
            if tick <= start:
                problems.append("note %d ends at %d, not after its start %d" % (message.note, tick, start))
            chords[index][2].append(tick)

    for note, waiting in open_notes.items():
        if waiting:
            problems.append("note %d never ends" % note)
    if not chords:
        return problems + ["no chords"]

    total = max(max(c[2]) for c in chords if c[2]) + 1
    for i, (start, notes, ends) in enumerate(chords):
        expected_end = (chords[i + 1][0] if i + 1 < len(chords) else total) - 1
        if set(ends) != {expected_end}:
            problems.append("chord at %d ends at %s, expected %d" % (start, sorted(set(ends)), expected_end))
        if len(notes) < 2:
            problems.append("chord at %d has no notes above the bass" % start)
        # the bass comes first: a scale note in the bass register
        if notes[0] % 12 not in classes or not 24 <= notes[0] < 60:
            problems.append("chord at %d starts with %d, not a bass note of %s %s" % (start, notes[0], root_name, scale_name))

    allowed = [(b, c) for b, c in info["bars_chords"]
               if b * TICKS_PER_BAR == total and 0 <= len(chords) - c <= info["max_passing"]]
    if not allowed:
        problems.append("%d chords in %d ticks not allowed by %s" % (len(chords), total, sorted(info["bars_chords"])))
    return problems


def main():
    algorithms = read_algorithms(sys.argv[1])
    failures = 0
    files = 0
    counts = {}
    with open(sys.argv[2], encoding="utf-8") as manifest:
        for line in manifest:
            if not line.strip():
                continue
            path, name, root_name, scale_name = line.rstrip("\n").split("\t")
            files += 1
            if name not in algorithms:
                print("%s: unknown algorithm %s" % (path, name))
                failures += 1
                continue
            problems = check_file(path, algorithms[name], root_name, scale_name)
            counts[name] = counts.get(name, 0) + 1
            if problems:
                failures += 1
                if failures <= 20:
                    print("%s (%s): %s" % (path, name, "; ".join(problems[:5])))
    print("checked %d files of %d algorithms, %d failed" % (files, len(counts), failures))
    return 1 if failures or files == 0 else 0


if __name__ == "__main__":
    sys.exit(main())

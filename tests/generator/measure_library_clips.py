#!/usr/bin/env python3
"""Measures the rendered clips of the patch library with mido, for the library's render test.

usage: measure_library_clips.py FOLDER

Prints one JSON object: clip file name (without ".mid") to {"notes": number of notes, "low" and
"high": the lowest and highest note (null without notes), "smallest_chord": the fewest notes that
start together at one tick (null without notes), "signature": a digest of every note's start, end,
pitch and velocity, equal for clips that play the same}.
"""

import hashlib
import json
import sys
from pathlib import Path

import mido


def notes_of(path):
    midi = mido.MidiFile(path)
    notes = []
    for track in midi.tracks:
        now, started = 0, {}
        for message in track:
            now += message.time
            if message.type == "note_on" and message.velocity > 0:
                started.setdefault(message.note, []).append((now, message.velocity))
            elif message.type in ("note_off", "note_on") and started.get(message.note):
                start, velocity = started[message.note].pop(0)
                notes.append((start, now, message.note, velocity))
    return sorted(notes)


def measure(path):
    notes = notes_of(path)
    starts = {}
    for start, _, _, _ in notes:
        starts[start] = starts.get(start, 0) + 1
    pitches = [note for _, _, note, _ in notes]
    return {
        "notes": len(notes),
        "low": min(pitches) if pitches else None,
        "high": max(pitches) if pitches else None,
        "smallest_chord": min(starts.values()) if starts else None,
        "signature": hashlib.sha1(repr(notes).encode()).hexdigest(),
    }


def main():
    folder = Path(sys.argv[1])
    print(json.dumps({path.stem: measure(path) for path in sorted(folder.glob("*.mid"))}))


if __name__ == "__main__":
    main()

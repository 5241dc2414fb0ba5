#!/usr/bin/env python3
"""Prints the notes of a standard MIDI file as the host would read it (with mido):
"ticks_per_beat N" and then one line per note, "start end note velocity channel" in ticks,
sorted. Exits with 1 when the file cannot be read or holds no note."""
import sys

import mido


def notes_of(path):
    midi = mido.MidiFile(path)
    notes = []
    for track in midi.tracks:
        now = 0
        sounding = {}
        for message in track:
            now += message.time
            if message.type == "note_on" and message.velocity > 0:
                sounding.setdefault((message.channel, message.note), []).append((now, message.velocity))
            elif message.type in ("note_off", "note_on"):
                started = sounding.get((message.channel, message.note))
                if started:
                    start, velocity = started.pop(0)
                    notes.append((start, now, message.note, velocity, message.channel + 1))
    return midi.ticks_per_beat, sorted(notes)


def main():
    if len(sys.argv) != 2:
        print("usage: clip_notes.py FILE.mid", file=sys.stderr)
        return 2
    try:
        ticks_per_beat, notes = notes_of(sys.argv[1])
    except (OSError, ValueError, EOFError) as error:
        print(f"cannot read {sys.argv[1]}: {error}", file=sys.stderr)
        return 1
    print(f"ticks_per_beat {ticks_per_beat}")
    for note in notes:
        print(" ".join(str(value) for value in note))
    return 0 if notes else 1


if __name__ == "__main__":
    sys.exit(main())

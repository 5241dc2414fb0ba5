#!/usr/bin/env python3
"""Reads MIDI files with mido and prints what the generator's tests check, as JSON.

usage: read_rendered_clips.py FILE...

Output: one object per file, in argument order: {"file", "ticks_per_beat", "length", "tracks":
[{"name", "notes", "pitchwheels": [[tick, pitch], ...]}]}. Times are absolute ticks; "length" is
the tick of the file's last event; pitch is mido's signed value (8192 is 0).
"""

import json
import sys

import mido


def read_track(track):
    name = None
    now = 0
    notes = 0
    pitchwheels = []
    for message in track:
        now += message.time
        if message.type == "track_name" and name is None:
            name = message.name
        elif message.type == "note_on" and message.velocity > 0:
            notes += 1
        elif message.type == "pitchwheel":
            pitchwheels.append([now, message.pitch])
    return {"name": name or "", "notes": notes, "pitchwheels": pitchwheels, "end": now}


def main():
    result = []
    for path in sys.argv[1:]:
        midi = mido.MidiFile(path)
        tracks = [read_track(track) for track in midi.tracks]
        result.append({
            "file": path,
            "ticks_per_beat": midi.ticks_per_beat,
            "length": max([t["end"] for t in tracks] or [0]),
            "tracks": tracks,
        })
    print(json.dumps(result))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Reads a MIDI file with mido and prints what it holds as JSON, for the block engine's tests.

usage: read_clip_with_mido.py FILE

Output: {"type", "ticks_per_beat", "tracks": [{"name", "notes": [[on, off, note, channel,
velocity], ...], "unmatched_ons", "unmatched_offs"}]}. Times are absolute ticks; channels count
from 1; a note-on pairs with the next note-off (or note-on with velocity 0) of its note and
channel.
"""

import json
import sys

import mido


def read_track(track):
    name = ""
    now = 0
    open_notes = {}
    notes = []
    unmatched_offs = 0
    for message in track:
        now += message.time
        if message.type == "track_name" and not name:
            name = message.name
        elif message.type == "note_on" and message.velocity > 0:
            key = (message.channel, message.note)
            open_notes.setdefault(key, []).append((now, message.velocity))
        elif message.type in ("note_off", "note_on"):
            key = (message.channel, message.note)
            if open_notes.get(key):
                start, velocity = open_notes[key].pop(0)
                notes.append([start, now, message.note, message.channel + 1, velocity])
            else:
                unmatched_offs += 1
    unmatched_ons = sum(len(v) for v in open_notes.values())
    notes.sort()
    return {"name": name, "notes": notes, "unmatched_ons": unmatched_ons, "unmatched_offs": unmatched_offs}


def main():
    midi = mido.MidiFile(sys.argv[1])
    print(json.dumps({
        "type": midi.type,
        "ticks_per_beat": midi.ticks_per_beat,
        "tracks": [read_track(track) for track in midi.tracks],
    }))


if __name__ == "__main__":
    main()

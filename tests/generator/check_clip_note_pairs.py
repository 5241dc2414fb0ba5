#!/usr/bin/env python3
"""Checks with mido that every note of the clips in a folder is whole.

usage: check_clip_note_pairs.py FOLDER

A note-off (or note-on of velocity 0) must end a note of its channel and pitch that sounds, and
every note that starts must end before its track does. Prints one line per fault ("file: track t,
tick n: ...") and the number of clips checked; exits with 1 when a fault was found, 2 when the
folder holds no clip.
"""

import sys
from pathlib import Path

import mido


def faults_of(path):
    faults = []
    for index, track in enumerate(mido.MidiFile(path).tracks):
        now, sounding = 0, {}
        for message in track:
            now += message.time
            if message.type not in ("note_on", "note_off"):
                continue
            key = (message.channel + 1, message.note)
            if message.type == "note_on" and message.velocity > 0:
                sounding[key] = sounding.get(key, 0) + 1
            elif sounding.get(key, 0) > 0:
                sounding[key] -= 1
            else:
                faults.append(f"track {index}, tick {now}: note-off of channel {key[0]} pitch {key[1]} without its note-on")
        for (channel, note), count in sorted(sounding.items()):
            if count > 0:
                faults.append(f"track {index}: {count} note(s) of channel {channel} pitch {note} without a note-off")
    return faults


def main():
    clips = sorted(Path(sys.argv[1]).glob("*.mid"))
    if not clips:
        print(f"no clips in {sys.argv[1]}")
        return 2
    found = 0
    for path in clips:
        for fault in faults_of(path):
            print(f"{path.name}: {fault}")
            found += 1
    print(f"{len(clips)} clips checked, {found} faults")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""An independent reproduction of the chord-progression converter's MIDI output, from its rules.

usage:
  converter_reference.py fixtures FOLDER          writes the input files of the tests
  converter_reference.py check OUTPUT INPUT       compares every ".mid" written for INPUT below
                                                  OUTPUT/MIDI with the reproduction; prints the
                                                  mismatches and exits with 1 when there is one
"""

import os
import sys

import mido

SEED = 1059025964525
SHARPS = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
SHARP_KEYS = [s.lower() for s in SHARPS]
FLAT_KEYS = ["c", "db", "d", "eb", "e", "f", "gb", "g", "ab", "a", "bb", "b"]


class JuceRandom:
    """The framework's 48-bit linear congruential generator."""

    def __init__(self, seed):
        self.seed = seed

    def next_int(self):
        self.seed = (self.seed * 0x5DEECE66D + 11) & 0xFFFFFFFFFFFF
        value = (self.seed >> 16) & 0xFFFFFFFF
        return value - (1 << 32) if value >= (1 << 31) else value


def write_chords(path, chords, ticks_per_beat=96, length=384):
    midi = mido.MidiFile(ticks_per_beat=ticks_per_beat)
    track = mido.MidiTrack()
    midi.tracks.append(track)
    events = []
    for start, notes in chords:
        for n in notes:
            events.append((start, 1, mido.Message("note_on", note=n, velocity=100)))
            events.append((start + length, 0, mido.Message("note_off", note=n, velocity=0)))
    events.sort(key=lambda e: (e[0], e[1]))
    now = 0
    for tick, _, message in events:
        track.append(message.copy(time=tick - now))
        now = tick
    midi.save(path)


def fixtures(folder):
    # A minor: two three-note chords, one per half.
    write_chords(os.path.join(folder, "Am downwards 01.mid"), [(0, [57, 60, 64]), (384, [53, 57, 60])])
    # D major at 480 ticks per quarter: two chords per half, so the groove moves some of them.
    write_chords(os.path.join(folder, "D rising.mid"),
                 [(0, [62, 66, 69]), (960, [67, 71, 74]), (1920, [69, 73, 76]), (2880, [62, 66, 69])],
                 ticks_per_beat=480, length=960)
    # E minor, with a digit in its key token.
    write_chords(os.path.join(folder, "Em-2 night.mid"), [(0, [64, 67, 71]), (384, [60, 64, 67])])
    # "a" as a key token in front of a word that starts with it.
    write_chords(os.path.join(folder, "a amazing.mid"), [(0, [57, 61, 64]), (384, [62, 66, 69])])


def read_input(path):
    midi = mido.MidiFile(path)
    factor = midi.ticks_per_beat / 96.0
    for track in midi.tracks:
        if any(m.type == "note_on" and m.velocity > 0 for m in track):
            break
    events = []
    now = 0
    for m in track:
        now += m.time
        if m.type in ("note_on", "note_off"):
            events.append((int(now / factor), m))
    length = events[-1][0]
    chords = {}
    for tick, m in events:
        if m.type == "note_on" and m.velocity > 0:
            notes = chords.setdefault(tick, [])
            if m.note not in notes:
                notes.append(m.note)
    halves = []
    for lo, hi in ((0.0, 0.5), (0.5, 1.0)):
        halves.append([(t / length, chords[t]) for t in sorted(chords) if int(lo * length) <= t < int(hi * length)])
    return halves


def parse_name(file_name):
    token = file_name.split(" ")[0] if " " in file_name else file_name.split(".")[0]
    base = " ".join(w for w in os.path.splitext(file_name)[0].split(" ") if w and w != token)
    minor = "m" in token
    token = token.replace("m", "").strip().replace("-", "")
    token = "".join(" " if c.isdigit() else c for c in token).lower().strip()
    key = SHARP_KEYS.index(token) if token in SHARP_KEYS else FLAT_KEYS.index(token)
    return base, minor, key


def versions(halves):
    """(bars, groove, [(on, off, note, velocity)] in draw order) in the order they are drawn."""
    rng = JuceRandom(SEED)
    result = []
    for bars in (4, 8):
        total = bars * 384
        half_length = total // 2
        early = 0.0625 if bars == 4 else 0.03125
        for groove in (False, True):
            notes = []
            for h, chords in enumerate(halves):
                if not chords:
                    continue
                starts = []
                previous_moved = False
                for i, (p, _) in enumerate(chords):
                    moved = p
                    if groove and i > 0 and not previous_moved:
                        q = chords[i - 1][0]
                        value = rng.next_int()
                        if value % 2 != 0 and p - early > q + (p - q) * 0.5:
                            moved = p - early
                        elif p - early / 2 > q:
                            moved = p - early / 2
                    previous_moved = moved != p
                    starts.append(int(moved * total))
                for i, (_, chord) in enumerate(chords):
                    end = starts[i + 1] if i + 1 < len(starts) else h * half_length + half_length
                    for n in chord:
                        velocity = 95 + (((rng.next_int() & 0xFFFFFFFF) * 10) >> 32)
                        notes.append((starts[i], end - 1, n, velocity))
            result.append((bars, groove, notes))
    return result


def check(output, input_path):
    base, minor, key_index = parse_name(os.path.basename(input_path))
    home = -((key_index + 3) % 12) if minor else -key_index
    problems = []
    all_velocities = None
    for bars, groove, notes in versions(read_input(input_path)):
        for k in range(12):
            label = f"{SHARPS[k]} Major or {SHARPS[(k + 9) % 12]} Minor"
            name = (f"{base} {SHARPS[k]} or {SHARPS[(k + 9) % 12]}m {bars}bars" + (" groove" if groove else "")
                    + (" (Minor preferred)" if minor else ""))
            path = os.path.join(output, "MIDI", label, name + ".mid")
            if not os.path.exists(path):
                problems.append(f"missing {path}")
                continue
            midi = mido.MidiFile(path)
            if midi.ticks_per_beat != 96 or len(midi.tracks) != 1:
                problems.append(f"{path}: {midi.ticks_per_beat} ticks, {len(midi.tracks)} tracks")
                continue
            now = 0
            ons, offs, names = [], [], []
            for m in midi.tracks[0]:
                now += m.time
                if m.type == "track_name":
                    names.append((now, m.name))
                elif m.type == "note_on" and m.velocity > 0:
                    ons.append((now, m.note, m.velocity))
                elif m.type == "note_off" or (m.type == "note_on" and m.velocity == 0):
                    offs.append((now, m.note))
            if names != [(0, name)]:
                problems.append(f"{path}: track names {names}")
            expected_ons = [(on, min(127, max(0, n + home + k)), v) for on, _, n, v in notes]
            expected_offs = sorted((off, min(127, max(0, n + home + k))) for _, off, n, _ in notes)
            if ons != expected_ons:
                problems.append(f"{path}: note-ons {ons} expected {expected_ons}")
            if sorted(offs) != expected_offs:
                problems.append(f"{path}: note-offs {sorted(offs)} expected {expected_offs}")
            velocities = [v for _, _, v in ons]
            if k == 0:
                all_velocities = velocities
            elif velocities != all_velocities:
                problems.append(f"{path}: velocities differ from key 0")
    for p in problems:
        print(p)
    print(f"checked {os.path.basename(input_path)}: {len(problems)} problems")
    return 1 if problems else 0


def main():
    if sys.argv[1] == "fixtures":
        fixtures(sys.argv[2])
        return 0
    if sys.argv[1] == "check":
        return check(sys.argv[2], sys.argv[3])
    return 2


if __name__ == "__main__":
    sys.exit(main())

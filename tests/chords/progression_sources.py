#!/usr/bin/env python3
"""Independent references for the chord-progression sources, written from the file formats alone.

usage:
  progression_sources.py hash TEXTS        one hash per line of TEXTS (UTF-8, "\\n" separated): the
                                           31-multiplier string hash over code points with 32-bit
                                           wrap-around, made non-negative (-2^31 stays)
  progression_sources.py decode CONTAINER  the text inside a text container: strip "qors<tag>_",
                                           the two check characters and "_<tag>qore", drop blanks,
                                           Base64 with "-" for "/", then zlib
  progression_sources.py fixtures FOLDER   writes the MIDI import fixtures (see below)
"""

import base64
import struct
import sys
import zlib

import mido


def string_hash(text):
    h = 0
    for ch in text:
        h = (h * 31 + ord(ch)) & 0xFFFFFFFF
    if h >= 0x80000000:
        h -= 0x100000000
    return h if h == -0x80000000 else abs(h)


def decode(container):
    container = container.strip()
    assert container.startswith("qors") and container.endswith("qore"), container[:20]
    tag = container[4:8]
    body = container[len("qors") + len(tag) + 1:-(len(tag) + len("qore") + 1)]
    body = body[2:].replace(" ", "").replace("-", "/")
    return zlib.decompress(base64.b64decode(body)).decode("utf-8")


def chord(track, notes, start_delta, length, velocity=100):
    for i, n in enumerate(notes):
        track.append(mido.Message("note_on", note=n, velocity=velocity, time=start_delta if i == 0 else 0))
    for i, n in enumerate(notes):
        track.append(mido.Message("note_off", note=n, velocity=0, time=length if i == 0 else 0))


def save(folder, name, midi):
    midi.save(f"{folder}/{name}")


def patch_bytes(path, old, new):
    with open(path, "rb") as f:
        data = f.read()
    assert old in data, (path, old)
    with open(path, "wb") as f:
        f.write(data.replace(old, new, 1))


def fixtures(folder):
    # 480 ticks per quarter: note-ons at 240 and 241 (a chord of two notes that land on one tick).
    m = mido.MidiFile(ticks_per_beat=480)
    t = mido.MidiTrack(); m.tracks.append(t)
    t.append(mido.Message("note_on", note=60, velocity=100, time=240))
    t.append(mido.Message("note_on", note=64, velocity=100, time=1))
    t.append(mido.Message("note_off", note=60, velocity=0, time=1919))
    t.append(mido.Message("note_off", note=64, velocity=0, time=0))
    save(folder, "tpq480.mid", m)

    # 3/4, the time signature in the first track, the chords in the same track.
    m = mido.MidiFile(ticks_per_beat=96)
    t = mido.MidiTrack(); m.tracks.append(t)
    t.append(mido.MetaMessage("time_signature", numerator=3, denominator=4, time=0))
    chord(t, [48, 52, 55], 0, 288)
    chord(t, [45, 48, 52], 0, 288)
    save(folder, "waltz.mid", m)

    # Only note-ons with velocity 0.
    m = mido.MidiFile(ticks_per_beat=96)
    t = mido.MidiTrack(); m.tracks.append(t)
    t.append(mido.Message("note_on", note=60, velocity=0, time=0))
    t.append(mido.Message("note_on", note=64, velocity=0, time=96))
    save(folder, "silent.mid", m)

    # SMPTE time: 25 frames per second, 40 ticks per frame (header division 0xE728).
    m = mido.MidiFile(ticks_per_beat=96)
    t = mido.MidiTrack(); m.tracks.append(t)
    chord(t, [60, 64, 67], 0, 384)
    save(folder, "smpte.mid", m)
    with open(f"{folder}/smpte.mid", "r+b") as f:
        f.seek(12)
        assert f.read(2) == b"\x00\x60"
        f.seek(12)
        f.write(b"\xe7\x28")

    # Track 1 holds only tempo and metre, track 2 the chords, track 3 other notes.
    m = mido.MidiFile(type=1, ticks_per_beat=96)
    t1 = mido.MidiTrack(); m.tracks.append(t1)
    t1.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    t1.append(mido.MetaMessage("time_signature", numerator=4, denominator=4, time=0))
    t2 = mido.MidiTrack(); m.tracks.append(t2)
    chord(t2, [50, 53, 57], 0, 384)
    chord(t2, [55, 59, 62], 0, 384)
    t3 = mido.MidiTrack(); m.tracks.append(t3)
    chord(t3, [90, 94, 97], 0, 768)
    save(folder, "track2.mid", m)

    # A time signature of 0/0 (numerator 0, denominator exponent 0) and one whose bar is an
    # eighth note (1/8), both written as raw bytes.
    for name, numerator, exponent in (("metre00.mid", 0, 0), ("metre18.mid", 1, 3)):
        m = mido.MidiFile(ticks_per_beat=96)
        t = mido.MidiTrack(); m.tracks.append(t)
        t.append(mido.MetaMessage("time_signature", numerator=7, denominator=8, time=0))
        chord(t, [48, 52, 55], 0, 384)
        chord(t, [53, 57, 60], 0, 384)
        save(folder, name, m)
        patch_bytes(f"{folder}/{name}", b"\xff\x58\x04\x07\x03", b"\xff\x58\x04" + bytes([numerator, exponent]))

    # One chord at the start, then a note whose tick is near 2^31 (eight deltas of 2^28 - 1).
    m = mido.MidiFile(ticks_per_beat=96)
    t = mido.MidiTrack(); m.tracks.append(t)
    chord(t, [48, 52, 55], 0, 384)
    for _ in range(8):
        t.append(mido.MetaMessage("text", text="x", time=(1 << 28) - 1))
    chord(t, [50, 53, 57], 0, 384)
    save(folder, "far.mid", m)

    # Only the far note: nothing left to import.
    m = mido.MidiFile(ticks_per_beat=96)
    t = mido.MidiTrack(); m.tracks.append(t)
    for _ in range(8):
        t.append(mido.MetaMessage("text", text="x", time=(1 << 28) - 1))
    chord(t, [50, 53, 57], 0, 384)
    save(folder, "onlyfar.mid", m)


def main():
    command, argument = sys.argv[1], sys.argv[2]
    if command == "hash":
        with open(argument, encoding="utf-8") as f:
            for line in f.read().split("\n"):
                print(string_hash(line))
    elif command == "decode":
        with open(argument, encoding="utf-8") as f:
            sys.stdout.write(decode(f.read()))
    elif command == "fixtures":
        fixtures(argument)
    else:
        sys.exit(f"unknown command {command}")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the MIDI files that the converter's import is tested with (and that seed its fuzz target).

usage: write_converter_fixtures.py FOLDER

Every file is written with mido; the few headers that mido cannot write (a frame-based time format)
are patched in afterwards. The test reads the files by name and knows what each one holds.
"""

import os
import struct
import sys

import mido


def track(*events):
    """A track from (delta, message) pairs."""
    result = mido.MidiTrack()
    for delta, message in events:
        result.append(message.copy(time=delta))
    return result


def note(delta_on, pitch, velocity, length, channel=0):
    return [(delta_on, mido.Message('note_on', note=pitch, velocity=velocity, channel=channel)),
            (length, mido.Message('note_off', note=pitch, velocity=0, channel=channel))]


def save(folder, name, tracks, ticks_per_beat=96, file_type=1):
    midi = mido.MidiFile(type=file_type, ticks_per_beat=ticks_per_beat)
    midi.tracks.extend(tracks)
    path = os.path.join(folder, name)
    midi.save(path)
    return path


def meta(kind, **values):
    return mido.MetaMessage(kind, **values)


def main(folder):
    os.makedirs(folder, exist_ok=True)

    # 480 ticks per quarter: the note at file tick 960 starts at tick 192, ends at 288.
    save(folder, 'tpq480.mid', [track(*note(960, 60, 100, 480))], ticks_per_beat=480, file_type=0)

    # Tempo and name only in the first track, the notes with a controller and a bend in the second,
    # a controller and a late note in the third: only the second is imported, the third's note
    # (ending at tick 800) still counts for the length.
    save(folder, 'notes-in-track-2.mid', [
        track((0, meta('track_name', name='conductor')), (0, meta('set_tempo', tempo=500000))),
        track((0, mido.Message('control_change', control=7, value=90)),
              *note(0, 64, 80, 96),
              (48, mido.Message('pitchwheel', pitch=8191)),
              *note(0, 67, 110, 96)),
        track((0, mido.Message('control_change', control=1, value=5)), *note(700, 50, 60, 100)),
    ])

    # The pedal goes down and is never let go: a closing point with value 0 at the last tick (480,
    # the later controller 11 event).
    save(folder, 'sustain-held.mid', [track(
        (0, mido.Message('control_change', control=64, value=127)),
        *note(0, 60, 100, 192),
        (288, mido.Message('control_change', control=11, value=64)))])

    # The pedal is let go: no closing point.
    save(folder, 'sustain-released.mid', [track(
        (0, mido.Message('control_change', control=64, value=127)),
        *note(0, 60, 100, 192),
        (96, mido.Message('control_change', control=64, value=0)))])

    # Time signatures: 6/8 and 7/8, each with a note ending at tick 600.
    for name, numerator in (('six-eight.mid', 6), ('seven-eight.mid', 7)):
        save(folder, name, [track((0, meta('time_signature', numerator=numerator, denominator=8)),
                                  *note(0, 60, 100, 600))])

    # Notes only between 61 and 70: key range 60 to 72.
    save(folder, 'narrow.mid', [track(*note(0, 61, 100, 96), *note(0, 70, 90, 96), *note(0, 65, 80, 96))])

    # 40 bars of quarter notes in 4/4: more than 512 sixteenth steps.
    long_events = []
    for quarter in range(40 * 4):
        long_events += note(0, 48 + quarter % 24, 64 + quarter % 60, 96)
    save(folder, 'long.mid', [track(*long_events)])

    # Exactly one bar (last note event at tick 384) and one tick more.
    save(folder, 'one-bar.mid', [track(*note(0, 60, 100, 384))])
    save(folder, 'one-bar-and-a-tick.mid', [track(*note(0, 60, 100, 385))])

    # A note-on whose note-off never comes is not imported.
    save(folder, 'unended-note.mid', [track(*note(0, 60, 100, 96),
                                            (0, mido.Message('note_on', note=62, velocity=100)))])

    # Faults of outside files: a time signature with numerator 0, one with an absurd denominator
    # exponent (2 to the 40th), and notes all at the top pitch.
    save(folder, 'numerator-zero.mid', [track((0, meta('time_signature', numerator=0, denominator=4)),
                                              *note(0, 60, 100, 96))])
    save(folder, 'absurd-denominator.mid', [track((0, meta('time_signature', numerator=3, denominator=2 ** 40)),
                                                  *note(0, 60, 100, 96))])
    save(folder, 'top-pitch.mid', [track(*note(0, 127, 100, 96), *note(0, 127, 90, 96))])

    # Failures: no MIDI at all, a frame-based time format, no track, no sounding note.
    with open(os.path.join(folder, 'not-midi.mid'), 'wb') as handle:
        handle.write(b'This is a text file, not a MIDI file.\n')

    smpte = save(folder, 'smpte.mid', [track(*note(0, 60, 100, 96))])
    with open(smpte, 'r+b') as handle:
        handle.seek(12)
        handle.write(struct.pack('>bB', -25, 40))   # 25 frames per second, 40 ticks per frame

    save(folder, 'no-tracks.mid', [])
    save(folder, 'no-notes.mid', [track((0, mido.Message('control_change', control=1, value=3)),
                                        (0, mido.Message('note_on', note=60, velocity=0)),
                                        (96, mido.Message('note_off', note=60, velocity=0)))])


if __name__ == '__main__':
    main(sys.argv[1])

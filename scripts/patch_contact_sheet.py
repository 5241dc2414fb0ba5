#!/usr/bin/python3
"""Contact sheet of the built-in patch library: every patch as a small piano roll.

usage: scripts/patch_contact_sheet.py [--build DIR] [--progression test|minor8|two] [--output DIR]

Builds the developer tool render_patch_library, renders every patch against the progression
(minor8 by default: eight bars in A minor) into OUTPUT/midi/<patch>.mid and draws
OUTPUT/contact-sheet.png (all patches) and OUTPUT/contact-sheet-NN.png (48 patches a page, large
enough to read single notes). Notes are bars over time; the grey lines are the bar lines, the
dashed one is middle C. Needs python3-mido and python3-matplotlib.
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import mido  # noqa: E402

BAR = 4 * 96


def read_notes(path):
    """(start, end, note) of every note of a clip, in ticks, and the clip's length."""
    midi = mido.MidiFile(path)
    notes, length = [], 0
    for track in midi.tracks:
        now, open_notes = 0, {}
        for message in track:
            now += message.time
            if message.type == "note_on" and message.velocity > 0:
                open_notes.setdefault(message.note, []).append(now)
            elif message.type in ("note_off", "note_on") and open_notes.get(message.note):
                notes.append((open_notes[message.note].pop(0), now, message.note))
        length = max(length, now)
    return notes, length


def draw(axes, name, notes, length):
    if notes:
        # one collection per panel: a bar per note, at least a 64th long so that it shows
        axes.hlines([n for _, _, n in notes], [s for s, _, _ in notes], [max(e, s + 6) for s, e, _ in notes],
                    color="#1f9e89", linewidth=2.0)
    low = min([n for _, _, n in notes] + [60]) - 2
    high = max([n for _, _, n in notes] + [60]) + 2
    for bar in range(0, length + 1, BAR):
        axes.axvline(bar, color="#bbbbbb", linewidth=0.4)
    axes.axhline(60, color="#d04040", linewidth=0.5, linestyle="--")
    axes.set_xlim(0, max(length, BAR))
    axes.set_ylim(low, high)
    axes.set_xticks([])
    axes.tick_params(axis="y", labelsize=5, length=1, pad=1)
    axes.set_title(f"{name} ({len(notes)})", fontsize=6, pad=2)


def sheet(clips, path, columns, panel_width, panel_height, dpi):
    rows = max(1, math.ceil(len(clips) / columns))
    figure, axes = plt.subplots(rows, columns, figsize=(columns * panel_width, rows * panel_height),
                                squeeze=False)
    for index, cell in enumerate(axes.flat):
        if index < len(clips):
            draw(cell, *clips[index])
        else:
            cell.axis("off")
    figure.tight_layout(pad=0.3, h_pad=0.4, w_pad=0.2)
    figure.savefig(path, dpi=dpi)
    plt.close(figure)


def main():
    root = Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(root / "build"))
    parser.add_argument("--progression", default="minor8", choices=["test", "minor8", "two"])
    parser.add_argument("--output", default=None)
    arguments = parser.parse_args()

    build = Path(arguments.build)
    output = Path(arguments.output or build / "contact-sheet")
    midi_folder = output / "midi"
    midi_folder.mkdir(parents=True, exist_ok=True)
    for old in midi_folder.glob("*.mid"):
        old.unlink()

    subprocess.run(["cmake", "--build", str(build), "--target", "render_patch_library", "--parallel", "2"],
                   check=True)
    with tempfile.TemporaryDirectory() as home:
        # the plug-in model makes its data folders below HOME
        environment = dict(os.environ, HOME=home)
        subprocess.run([str(build / "render_patch_library"), str(midi_folder), arguments.progression],
                       check=True, env=environment)

    clips = []
    for path in sorted(midi_folder.glob("*.mid"), key=lambda p: p.stem):
        notes, length = read_notes(path)
        clips.append((path.stem, notes, length))
    if not clips:
        sys.exit("no clips were rendered")

    sheet(clips, output / "contact-sheet.png", 12, 2.0, 1.1, 60)
    for page in range(math.ceil(len(clips) / 48)):
        sheet(clips[page * 48:(page + 1) * 48], output / f"contact-sheet-{page + 1:02d}.png", 6, 3.2, 1.8, 70)
    print(f"{len(clips)} patches: {output / 'contact-sheet.png'}")


if __name__ == "__main__":
    main()

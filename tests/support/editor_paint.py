#!/usr/bin/env python3
"""Reads what an editor's window shows on an X screen (the display in DISPLAY).

    editor_paint.py grab <picture.png> <x> <y> <width> <height>
        Writes the screen's area (absolute coordinates) to the picture; exits 1 without writing it
        while the area is all one colour (nothing drawn there yet).
    editor_paint.py fills <reference.png> <x> <y> <width> <height>
        Whether the editor's window at that area shows the reference in its top-left corner and
        its own plain background in all the room beside and below it. Exits 0 when it does, else 1,
        and says what it saw either way.

A window that a host makes larger than the editor is filled by the editor with its background.
The faults this tells apart: room left black (the framework's wrapper paints black around an
editor smaller than the wrapper; a window nobody paints on a virtual screen is black too), room
still showing an earlier, larger drawing, and an editor drawn at another scale than the reference.
"""

import os
import sys

from PIL import Image, ImageChops, ImageGrab

# Pixels that may differ from the reference: none should, but a caret or a hover light must not
# fail the check. An editor drawn at another scale differs in most of its pixels.
MOST_DIFFERING_SHARE = 0.01
BLACK = (0, 0, 0)


def grab(x, y, width, height):
    return ImageGrab.grab(bbox=(x, y, x + width, y + height), xdisplay=os.environ["DISPLAY"]).convert("RGB")


def differing_share(a, b):
    difference = ImageChops.difference(a, b).convert("L")
    differing = sum(difference.histogram()[1:])
    return differing / float(a.width * a.height)


def room_colours(shown, inner_width, inner_height):
    """The colours of the room right of and below the inner area, or None when there is none."""
    colours = {}
    for box in ((inner_width, 0, shown.width, shown.height), (0, inner_height, inner_width, shown.height)):
        if box[2] <= box[0] or box[3] <= box[1]:
            continue
        for count, colour in shown.crop(box).getcolors(maxcolors=shown.width * shown.height):
            colours[colour] = colours.get(colour, 0) + count
    return colours or None


def fills(reference_path, x, y, width, height):
    reference = Image.open(reference_path).convert("RGB")
    shown = grab(x, y, width, height)
    if shown.width < reference.width or shown.height < reference.height:
        print(f"the window ({width} x {height}) is smaller than the editor ({reference.width} x {reference.height})")
        return 1

    share = differing_share(shown.crop((0, 0, reference.width, reference.height)), reference)
    colours = room_colours(shown, reference.width, reference.height)
    if colours is None:
        room = "no room beside or below it"
        room_ok = True
    else:
        main, count = max(colours.items(), key=lambda item: item[1])
        black = colours.get(BLACK, 0)
        room = (f"the room beside and below it in {len(colours)} colour(s), {count} pixels #%02x%02x%02x, "
                f"{black} black" % main)
        room_ok = len(colours) == 1 and main != BLACK

    print(f"the editor's {reference.width} x {reference.height} corner differs from the reference in "
          f"{share * 100:.2f} % of its pixels; {room}")
    return 0 if share <= MOST_DIFFERING_SHARE and room_ok else 1


def main(argv):
    if len(argv) != 7 or argv[1] not in ("grab", "fills"):
        print(__doc__)
        return 2
    x, y, width, height = (int(value) for value in argv[3:7])
    if argv[1] == "grab":
        shown = grab(x, y, width, height)
        if shown.getcolors(maxcolors=1) is not None:
            return 1
        shown.save(argv[2])
        return 0
    return fills(argv[2], x, y, width, height)


if __name__ == "__main__":
    sys.exit(main(sys.argv))

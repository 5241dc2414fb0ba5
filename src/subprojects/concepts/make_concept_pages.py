#!/usr/bin/env python3
"""Writes the four-row generator's concept pages (page XML) from the compact table below.

Each page lists its patterns as pattern strings: a number is a note (the index of the chord note
it plays), "#" a stop, "-" a hold. mode 2 plays the full chord, mode 1 the input note.
Run it from this folder after changing the table; the .pge files are kept in the source tree."""
import os

CONCEPTS = {
    "chords": {
        "04s beat 01": [(2, "0|-|-|-|#|-|-|-|0|-|-|-|#|-|-|-")],
        "04s beat 02": [(2, "0|-|-|#|0|-|-|#|0|-|-|#|0|-|#|-")],
        "Whole notes 01": [(2, "0|-|-|-|-|-|-|-|-|-|-|-|-|-|-|#")],
        "Offbeat stabs 01": [(2, "#|-|0|#|-|-|0|#|-|-|0|#|-|-|0|#")],
    },
    "merged": {
        "Arp up 01": [(1, "0|1|2|1|0|1|2|1")],
        "Arp up 02": [(1, "0|2|1|2|0|2|1|2")],
        "Bass roots 01": [(1, "0|-|-|#|0|-|#|-|0|-|-|#|0|-|0|#")],
        "Bass octaves 01": [(1, "0|#|0|#|0|#|0|#")],
        "Random melody 01": [(1, "0|-|2|-|1|-|#|-")],
        "Random melody 02": [(1, "2|-|1|#|0|-|1|-")],
        "Random melody 03": [(1, "1|#|1|#|2|-|0|-")],
        "Counter line": [(1, "2|-|-|-|1|-|-|-|0|-|-|-|1|-|-|#")],
    },
}


def step_xml(index, token):
    if token == "-":
        return None
    if token == "#":
        return f'      <step index="{index}" stepType="1"/>'
    return f'      <step index="{index}" stepType="2" noteValue="{int(token)}" velocity="1.0"/>'


def page_xml(patterns):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "", '<page versionCode="1.2.0" index="0" patternTriggerType="1" arpType="0">']
    for i, (mode, text) in enumerate(patterns):
        tokens = text.split("|")
        lines.append(f'  <pattern versionCode="1.0" index="{i}" active="1" length="{len(tokens)}" inputSource="0" '
                     f'repeat="0" mode="{mode}" noteLength="24" channel="1">')
        lines.append(f'    <patternsteps length="{len(tokens)}">')
        lines.extend(s for s in (step_xml(j, t) for j, t in enumerate(tokens)) if s)
        lines.append("    </patternsteps>")
        lines.append("  </pattern>")
    lines.append("</page>")
    return "\n".join(lines) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for folder, pages in CONCEPTS.items():
        os.makedirs(os.path.join(here, folder), exist_ok=True)
        for name, patterns in pages.items():
            with open(os.path.join(here, folder, name + ".pge"), "w", encoding="utf-8") as f:
                f.write(page_xml(patterns))


if __name__ == "__main__":
    main()

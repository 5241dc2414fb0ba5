#!/usr/bin/env python3
"""Finds reads of files that bypass the bounded readers of src/foundation.

Every file the program reads may come from outside: chosen or dropped by the user, found in a
folder the user fills, or replaced behind the program's back. Such a file is read only through
src/foundation/OutsideXml (XML and text: strict UTF-8, bounded) and src/foundation/OutsideFile
(bytes, images, folder walks: regular files only, bounded, names checked as UTF-8). JUCE's own
readers trust the file: they open a named pipe and wait for a writer forever, read a file of any
size whole, and keep bytes that are not UTF-8 in a juce::String.

The check lists every use of those readers in src/ outside the two foundation files. Findings in
KNOWN_REMAINING are printed but do not fail the check (each names the change that removes it); one
that no longer occurs is reported so that the list can shrink. Exits with 1 on any other finding.
"""

import os
import re
import sys

ALLOWED_FILES = {
    "foundation/OutsideFile.cpp",
    "foundation/OutsideXml.cpp",
}
# "path: reader" -> why it is still there.
KNOWN_REMAINING = {}
READERS = re.compile(
    r"\b(loadFileAsString|loadFileAsData|readLines|FileInputStream|readEntireStreamAsString"
    r"|createInputStream|getFromFile)\b"
    r"|\bImageFileFormat::loadFrom\s*\(\s*[^,()]*(?:\([^()]*\))*[^,()]*\)")
LINE_COMMENT = re.compile(r"//.*$")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".mm")


def findings(src):
    found = {}
    for directory, folders, names in os.walk(src):
        folders[:] = sorted(f for f in folders if f != "resources")
        for name in sorted(names):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            full = os.path.join(directory, name)
            relative = os.path.relpath(full, src).replace(os.sep, "/")
            if relative in ALLOWED_FILES:
                continue
            with open(full, encoding="utf-8", errors="replace") as handle:
                for number, line in enumerate(handle, 1):
                    code = LINE_COMMENT.sub("", line)
                    for match in READERS.finditer(code):
                        reader = match.group(1) or "ImageFileFormat::loadFrom"
                        found.setdefault(f"{relative}: {reader}", []).append(number)
    return found


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    found = findings(src)
    new = {key: lines for key, lines in found.items() if key not in KNOWN_REMAINING}

    for key in sorted(KNOWN_REMAINING):
        if key in found:
            print(f"known: {key} (line {', '.join(map(str, found[key]))}): {KNOWN_REMAINING[key]}")
        else:
            print(f"no longer found, remove it from KNOWN_REMAINING: {key}")

    if new:
        print("Files read past the bounded readers (use OutsideXml or OutsideFile):")
        for key in sorted(new):
            print(f"  {key} (line {', '.join(map(str, new[key]))})")
        return 1

    print(f"outside reads: no direct file reads outside the bounded readers ({len(found)} known)")
    return 0


if __name__ == "__main__":
    sys.exit(main())

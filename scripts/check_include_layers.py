#!/usr/bin/env python3
"""Checks the include graph of src/ against the layers of the source tree.

From the bottom: foundation -> patterns -> persistence -> plugin -> (patches, chords, generator,
preview, subprojects, converter) -> ui. The rules:

1. foundation/, patterns/ and persistence/ include nothing of a layer above their own, and
   nothing of plugin/ or higher.
2. No file outside ui/ includes a header of ui/ (models never include UI code).
3. Inside foundation/, patterns/ and persistence/ no unit (a header with its source file of the
   same name) reaches itself again through includes.

plugin/ is the composition root of one plug-in instance: the plug-in model owns the generator,
the sub-project, the converter and the preview synthesizer, so it may include their headers (but
nothing of ui/).

Findings listed in KNOWN_REMAINING are the ones still to be removed: they are printed but do not
fail the check; a listed finding that no longer occurs fails it, so that the list only shrinks.
Exits with 1 and lists every new finding when a rule is broken; prints a summary otherwise.
"""

import os
import re
import sys

LAYER = {
    "foundation": 0,
    "patterns": 1,
    "persistence": 2,
    "plugin": 3,
    "patches": 4, "chords": 4, "generator": 4, "preview": 4, "subprojects": 4, "converter": 4,
    "ui": 5,
}
STRICT = ("foundation", "patterns", "persistence")
# Findings still to be removed; empty since the persistence layer reaches the plug-in model only
# through its own narrow interface.
KNOWN_REMAINING = set()
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".mm")


def own_includes(path):
    with open(path, encoding="utf-8", errors="replace") as handle:
        text = handle.read()
    # Only includes of our own tree, written as "folder/File.h".
    return [name for name in INCLUDE.findall(text) if name.split("/")[0] in LAYER]


def collect(src):
    files = {}
    for folder in LAYER:
        root = os.path.join(src, folder)
        if not os.path.isdir(root):
            continue
        for directory, _, names in os.walk(root):
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    full = os.path.join(directory, name)
                    files[os.path.relpath(full, src).replace(os.sep, "/")] = own_includes(full)
    return files


def unit_of(path):
    return os.path.splitext(path)[0]


def find_cycles(files):
    """Units of the strict layers that reach themselves again: Tarjan's strongly connected parts."""
    edges = {}
    for path, includes in files.items():
        if path.split("/")[0] not in STRICT:
            continue
        source = unit_of(path)
        targets = edges.setdefault(source, set())
        for name in includes:
            if name.split("/")[0] in STRICT and unit_of(name) != source:
                targets.add(unit_of(name))

    index, low, on_stack, stack, cycles = {}, {}, set(), [], []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for target in sorted(edges.get(node, ())):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            part = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                part.append(top)
                if top == node:
                    break
            if len(part) > 1:
                cycles.append(sorted(part))

    sys.setrecursionlimit(10000)
    for node in sorted(edges):
        if node not in index:
            visit(node)
    return cycles


def check(src):
    files = collect(src)
    findings = []

    for path, includes in sorted(files.items()):
        folder = path.split("/")[0]
        for name in includes:
            target = name.split("/")[0]
            if target == "ui" and folder != "ui":
                findings.append(f"{path}: includes {name} (only ui/ includes ui/)")
            elif folder in STRICT and LAYER[target] > LAYER[folder]:
                findings.append(f"{path}: includes {name} (a layer above {folder}/)")

    for cycle in find_cycles(files):
        findings.append("units that include each other: " + " -> ".join(cycle))

    return files, findings


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    files, findings = check(src)
    known = [finding for finding in findings if finding in KNOWN_REMAINING]
    new = [finding for finding in findings if finding not in KNOWN_REMAINING]
    gone = sorted(KNOWN_REMAINING - set(findings))

    for finding in known:
        print("known, still to remove: " + finding)
    for finding in gone:
        print("no longer found, remove it from KNOWN_REMAINING: " + finding)
    for finding in new:
        print(finding)

    if new or gone:
        print(f"include layers: {len(new)} new finding(s), {len(gone)} stale known finding(s) in {len(files)} files")
        return 1
    print(f"include layers: {len(files)} files, no new finding ({len(known)} known)")
    return 0


if __name__ == "__main__":
    sys.exit(main())

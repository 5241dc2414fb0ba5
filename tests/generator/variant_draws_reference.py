#!/usr/bin/env python3
"""Which collection strings the patch variants draw, worked out without the C++ code.

Usage: variant_draws_reference.py COLLECTIONS CASE...
  COLLECTIONS  name=size,name=size,...  (the strings of a collection are its indices)
  CASE         variants:name/seed,name/seed,...  one script: its variant count and its random
               actions in text order

For every case one line: the original collection index drawn by each variant for each action,
variant after variant, blank-separated. Within one case the strings of a collection are drawn
without repetition; an exhausted collection is refilled in full. Variant k of an action seeds the
generator with seed + k as a wrapping 32-bit sum; the index is |first nextInt()| modulo the number
of strings left, and that string is removed by its index.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "patterns"))
from pattern_transformer_reference import Rng  # noqa: E402


def wrap32(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value >= (1 << 31) else value


def main(argv):
    sizes = {}
    for entry in argv[1].split(","):
        name, size = entry.split("=")
        sizes[name] = int(size)

    for case in argv[2:]:
        count, actions = case.split(":")
        actions = [(a.split("/")[0], int(a.split("/")[1])) for a in actions.split(",")]
        remaining = {}
        drawn = []
        for k in range(int(count)):
            for name, seed in actions:
                if name not in remaining or not remaining[name]:
                    remaining[name] = list(range(sizes[name]))
                strings = remaining[name]
                r = Rng(wrap32(seed + k)).next_int()
                drawn.append(strings.pop(abs(r) % len(strings)))
        print(" ".join(str(i) for i in drawn))


if __name__ == "__main__":
    main(sys.argv)

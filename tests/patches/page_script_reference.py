#!/usr/bin/env python3
"""Seeds and draws of a page-script run, worked out without the C++ code.

Reproduces JUCE's String::hashCode (h = 31 h + code point, 32-bit wrap-around) and juce::Random
(a 48-bit linear congruential generator), then for each argument triple

    <patch name> <page index> <candidate count>

prints one line

    <name> TAB <page index> TAB <hash as signed int> TAB <page seed> TAB <pick 1> TAB <pick 2>

where the page seed is |first draw of Random(|hash|)| mod 99991, and pick 1 and pick 2 are the
indices |v| mod <candidate count> of the first two draws of Random(page seed): the choice of a
SelectJustOne block that opens the page, and the collection draw that follows it.
"""
import sys

MASK48 = (1 << 48) - 1


def to_signed32(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value >= (1 << 31) else value


def hash_code(text):
    h = 0
    for ch in text:
        h = (h * 31 + ord(ch)) & 0xFFFFFFFF
    return to_signed32(h)


class Rng:
    def __init__(self, seed):
        self.state = seed & MASK48

    def next_int(self):
        self.state = (self.state * 0x5DEECE66D + 11) & MASK48
        return to_signed32(self.state >> 16)


def page_seed(name, index):
    h = hash_code(name + str(index))
    v = Rng(abs(h)).next_int()
    return h, abs(v) % 99991


def main(args):
    for i in range(0, len(args), 3):
        name, index, count = args[i], int(args[i + 1]), int(args[i + 2])
        h, seed = page_seed(name, index)
        rng = Rng(seed)
        picks = [abs(rng.next_int()) % count for _ in range(2)]
        print("\t".join([name, str(index), str(h), str(seed), str(picks[0]), str(picks[1])]))


if __name__ == "__main__":
    main(sys.argv[1:])

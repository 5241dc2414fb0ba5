#!/usr/bin/env python3
"""An independent reproduction of the framework's random generator (a 48-bit linear congruential
generator), so that tests can say which draw a seed gives without asking the framework itself.

Usage: juce_random_reference.py SEED DRAW...
Each DRAW is "int" (the next integer) or a positive number n (the next integer below n).
Prints one result per line."""
import sys

MASK48 = (1 << 48) - 1


class Random:
    def __init__(self, seed):
        self.seed = seed % (1 << 64)

    def next_int(self):
        self.seed = (self.seed * 0x5DEECE66D + 11) & MASK48
        value = self.seed >> 16
        return value - (1 << 32) if value >= (1 << 31) else value

    def next_int_below(self, bound):
        return ((self.next_int() & 0xFFFFFFFF) * bound) >> 32


def main():
    random = Random(int(sys.argv[1]))
    for draw in sys.argv[2:]:
        print(random.next_int() if draw == "int" else random.next_int_below(int(draw)))


if __name__ == "__main__":
    main()

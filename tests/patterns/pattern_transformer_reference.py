#!/usr/bin/env python3
"""Expected results of the seeded pattern operations, worked out without the C++ code.

It reproduces JUCE's juce::Random (a 48-bit linear congruential generator) and each random
operation's order of draws on a small step model of its own, and prints one line per case:

    <case name> TAB <pattern string after the operation>

plus a line "lcg" with the first draws of a few seeds, so the test can first check that this
generator and juce::Random agree. PatternTransformerSeededTest runs this script and compares.
"""
import re
import sys

# ---------------------------------------------------------------------------------------------
# juce::Random

MASK48 = (1 << 48) - 1


class Rng:
    def __init__(self, seed):
        # The int seed is widened with its sign to 64 bits; only the low 48 bits matter.
        self.state = seed

    def next_int_raw(self):
        self.state = (self.state * 0x5DEECE66D + 11) & MASK48
        return self.state >> 16  # unsigned 32-bit

    def next_int(self):
        value = self.next_int_raw()
        return value - (1 << 32) if value >= (1 << 31) else value

    def next_int_below(self, n):
        value = self.next_int_raw()
        return (value * n) >> 32 if n > 0 else 0

    def next_double(self):
        return self.next_int_raw() / 4294967296.0

    def in_range(self, minimum, maximum):
        return minimum + self.next_int_below(maximum + 1 - minimum)


def take(rng, candidates):
    return candidates.pop(rng.next_int_below(len(candidates)))


# ---------------------------------------------------------------------------------------------
# A small step model: only the token forms the cases use.

class Step:
    def __init__(self, token="-"):
        self.kind = "-"
        self.value = 0
        self.octave = 0
        self.velocity = 1.0
        self.strum = 0
        self.marker = 0
        self.extra = ""
        self.read(token)

    def read(self, token):
        token = token.strip()
        m = re.search(r"\{[^}]*\}", token)
        self.extra = m.group(0) if m else ""
        if m:
            token = token.replace(self.extra, "")
        if self.extra == "{}":
            self.extra = ""
        if token in ("-", "#"):
            self.kind = token
            return
        self.kind = "n"
        self.value, self.octave, self.velocity, self.strum = 0, 0, 1.0, 0
        if "B(-1)" in token:
            self.octave, token = -1, token.replace("B(-1)", "")
        elif "B" in token:
            self.octave, token = 1, token.replace("B", "")
        m = re.search(r"V\((\d*)\)", token)
        if m:
            self.velocity = int(m.group(1) or "0") / 100.0
            token = token.replace(m.group(0), "")
        m = re.search(r"S\((-?\d+)\)", token)
        if m:
            self.strum = int(m.group(1))
            token = token.replace(m.group(0), "")
        self.marker = 0
        m = re.search(r"M\((-?\d+)\)", token)
        if m:
            self.marker = int(m.group(1))
            token = token.replace(m.group(0), "")
        self.value = int(token) if token not in ("", "-") else 0

    def set_note(self):
        self.kind = "n"
        self.value, self.octave, self.velocity, self.strum = 0, 0, 1.0, 0

    def token(self):
        if self.kind != "n":
            return self.kind + self.extra
        text = str(self.value)
        if self.octave == 1:
            text += "B"
        elif self.octave != 0:
            text += "B(%d)" % self.octave
        percent = int(self.velocity * 100.0)
        if percent != 100:
            text += "V(%d)" % percent
        if self.strum != 0:
            text += "S(%d)" % self.strum
        if self.marker != 0:
            text += "M(%d)" % self.marker
        return text + self.extra


def parse(pattern):
    return [Step(t) for t in pattern.split("|")]


def text(steps):
    return "|".join(s.token() for s in steps)


def strip(pattern_string):
    # Only the data-part form the cases use.
    end = pattern_string.rfind("]]")
    return (pattern_string[end + 2:] if end >= 0 else pattern_string).strip()


def area_a(length, start_fraction, end_fraction):
    start = int(start_fraction * (length - 1))
    if start != 0:
        start += 1
    return start, int(end_fraction * (length - 1))


def notes_in(steps, start, end):
    return [i for i in range(start, end + 1) if steps[i].kind == "n"]


def count_from_amount(candidates, amount):
    count = int(candidates * amount)
    return None if count < 0 else max(count, 1)


def clamp(value, low, high):
    return max(low, min(high, value))


# ---------------------------------------------------------------------------------------------
# The cases. Each returns the pattern string after the operation.

def change_notes_via_pitch_strings():
    steps = parse("0|-|0|0|#|0|0|0|0|-")
    rng = Rng(42)
    strings = ["1|2V(50)|3S(2)", "5B|-|6", "[[ticksPerStep12]]7|8"]
    restart_interval = 3
    start, end = area_a(len(steps), 0.0, 1.0)
    tokens, index, counter, pick = [], 0, 0, True
    for i in range(start, end + 1):
        if pick:
            chosen = strings[rng.next_int_below(len(strings))]
            tokens = [t for t in strip(chosen).split("|") if t not in ("#", "-")]
            index, pick = 0, False
        step = steps[i]
        if step.kind == "n":
            source = Step(tokens[index] if index < len(tokens) else "-")
            step.value = source.value                      # add false
            step.velocity = source.velocity                # keep velocity false
            step.octave = source.octave                    # keep octave false
            index += 1                                     # strum and extra data kept
        counter += 1
        if counter == restart_interval:
            counter, pick = 0, True                        # new string on restart
        if index >= len(tokens):
            pick = True                                    # cycle, new string on restart
    return text(steps)


def change_some_notes_via_note_string():
    steps = parse("0|1|-|2|3|#|4|5")
    rng = Rng(7)
    tokens = [t for t in "1|#|2B|-1".split("|") if t not in ("#", "-")]
    candidates = notes_in(steps, *area_a(len(steps), 0.0, 1.0))
    for _ in range(count_from_amount(len(candidates), 0.5)):
        step = steps[take(rng, candidates)]
        source = Step(tokens[rng.next_int_below(len(tokens))])
        step.value += source.value
        step.octave += source.octave
    return text(steps)


def move_some_notes(steps, rng, candidates, amount, maximum_change, only_up, extra):
    count = count_from_amount(len(candidates), amount)
    for _ in range(min(count, len(candidates))):
        step = steps[take(rng, candidates)]
        if maximum_change != 0:
            distance = rng.next_int_below(maximum_change) + 1
            down = (not only_up) and rng.next_int_below(2) == 1
            step.value += -distance if down else distance
        if extra != "none":
            step.extra = extra


def change_some_notes_area():
    steps = parse("0|0|0|-|0|0|#|0")
    rng = Rng(12345)
    candidates = notes_in(steps, *area_a(len(steps), 0.0, 1.0))
    move_some_notes(steps, rng, candidates, 0.5, 3, False, "{r(50)}")
    return text(steps)


def change_some_notes_from():
    steps = parse("0|0|0|0|0|0|0|0")
    rng = Rng(99)
    candidates = notes_in(steps, int(0.25 * len(steps)), len(steps) - 1)
    move_some_notes(steps, rng, candidates, 0.6, 2, True, "none")
    return text(steps)


def randomize_note_length(steps, rng, start, end, minimum, maximum):
    end_mark = -1
    for i in range(start, end + 1):
        step = steps[i]
        if step.kind == "n":
            end_mark = i + rng.in_range(minimum, maximum)
        elif i == end_mark:
            step.kind = "#"
        elif end_mark != -1 and step.kind == "#":
            step.kind = "-"


def randomize_note_length_area():
    steps = parse("0|-|-|-|1|-|-|-|2|-|#|-|3|-|-|-")
    randomize_note_length(steps, Rng(3), *area_a(len(steps), 0.0, 1.0), 1, 4)
    return text(steps)


def randomize_note_length_whole():
    steps = parse("#|0|-|-|-|-|1|#|-|-|2|-")
    # A negative seed other than -1 is a seed like any other, widened with its sign.
    randomize_note_length(steps, Rng(-7), 0, len(steps) - 1, 0, 3)
    return text(steps)


def randomize_velocity_kind():
    steps = parse("0|1V(50)|2|-|3V(80)|4")
    rng = Rng(42)
    amount = 0.6
    start, end = area_a(len(steps), 0.0, 1.0)
    for i in notes_in(steps, start, end):
        r = rng.next_double()
        v = steps[i].velocity + r * amount - amount * 0.5  # kind 2
        steps[i].velocity = min(1.0, max(0.01, v))
    return text(steps)


def randomize_velocity_chance():
    steps = parse("0|1V(50)|2|3V(70)|4|5V(30)")
    rng = Rng(2024)
    chance_full, amount_full, chance_other, amount_other = 0.5, 0.4, 0.7, 0.3
    for i in notes_in(steps, 0, len(steps) - 1):
        step = steps[i]
        r1 = rng.next_double()
        if step.velocity == 1.0:
            if r1 > chance_full:
                continue
            v = 1.0 - rng.next_double() * amount_full
        else:
            if r1 > chance_other:
                continue
            odd = rng.next_int() % 2 != 0
            a = rng.next_double() * amount_other
            v = step.velocity + a if odd else step.velocity - a
        step.velocity = clamp(v, 0.02, 1.0)
    return text(steps)


def randomize_strum():
    steps = parse("0|1S(3)|-|2|3")
    rng = Rng(5)
    for i in notes_in(steps, *area_a(len(steps), 0.0, 1.0)):
        steps[i].strum = clamp(steps[i].strum + rng.in_range(-4, 6), -10, 10)  # add true
    return text(steps)


def add_notes(steps, rng, candidates, count, minimum_value, maximum_value, minimum_velocity, maximum_velocity):
    for _ in range(min(count, len(candidates))):
        step = steps[take(rng, candidates)]
        value = rng.in_range(minimum_value, maximum_value)
        step.set_note()
        step.value = value
        velocity = minimum_velocity + rng.next_double() * (maximum_velocity - minimum_velocity)
        step.velocity = 1.0 if velocity > 0.98 else velocity


def add_some_notes_area():
    steps = parse("0|-|-|-|-|-|-|-|-|-")
    start, end = area_a(len(steps), 0.0, 1.0)
    candidates = [i for i in range(start, end + 1) if steps[i].kind == "-"]
    add_notes(steps, Rng(11), candidates, 4, -2, 5, 0.5, 1.0)
    return text(steps)


def add_some_notes_from():
    steps = parse("|".join(["-"] * 16))
    start = int(0.5 * len(steps))
    candidates = [i for i in range(start, len(steps)) if steps[i].kind == "-" and i % 2 == 0]
    add_notes(steps, Rng(77), candidates, 3, 0, 3, 0.9, 1.0)
    return text(steps)


def add_some_notes_empty_value_range():
    # maximum below minimum: the value draw is nextInt(0), which still advances the generator.
    steps = parse("-|-|-|-|-|-")
    candidates = [i for i in range(0, len(steps)) if steps[i].kind == "-"]
    add_notes(steps, Rng(9), candidates, 3, 5, 2, 0.0, 1.0)
    return text(steps)


def remove_some_notes_area():
    steps = parse("0|1|2|3|4|5|6|7")
    rng = Rng(8)
    candidates = notes_in(steps, *area_a(len(steps), 0.0, 1.0))
    n = max(1, int(len(candidates) * 0.5))
    for _ in range(min(len(candidates), n)):  # keep one false
        steps[take(rng, candidates)].kind = "#"
    return text(steps)


def remove_some_notes_from():
    steps = parse("|".join(str(i % 7) for i in range(32)))
    rng = Rng(21)
    candidates = [i for i in notes_in(steps, 0, len(steps) - 1) if i % 16 != 0]  # 24 ticks per step
    for _ in range(count_from_amount(len(candidates), 0.25)):
        steps[take(rng, candidates)].kind = "-"
    return text(steps)


def reduce_to_maximum():
    steps = parse("0|1|2|3|4|5|6|7|8|9")
    rng = Rng(13)
    candidates = notes_in(steps, *area_a(len(steps), 0.0, 1.0))
    for _ in range(len(candidates) - 4):
        steps[take(rng, candidates)].kind = "#"
    return text(steps)


def set_rnd_note_markers():
    steps = parse("0|1|2|3|4|5|6|7")
    rng = Rng(17)
    candidates = notes_in(steps, *area_a(len(steps), 0.0, 1.0))
    for _ in range(min(3, len(candidates))):
        steps[take(rng, candidates)].marker = 2
    return text(steps)


def rnd_pitch_marked_notes():
    steps = parse("0M(1)|1|2M(1)|-|3M(1)|4M(2)")
    rng = Rng(23)
    values = [" 3", "-2", "+5", "x"]
    for step in steps:
        if step.kind == "n" and step.marker == 1:
            m = re.match(r"\s*([+-]?\d+)", values[rng.next_int_below(len(values))])
            step.value += int(m.group(1)) if m else 0
    return text(steps)


def make_one_marked_note_the_peak():
    steps = parse("4M(1)|-3BM(1)|4M(1)|2M(1)|4M(2)")
    rng = Rng(31)
    heights = [(7 * s.octave + s.value, i) for i, s in enumerate(steps) if s.kind == "n" and s.marker == 1]
    top = max(h for h, _ in heights)
    peaks = [i for h, i in heights if h == top]
    steps[peaks[rng.next_int_below(len(peaks))]].value += 2
    return text(steps)


def rnd_replace_marked_notes(seed, match_length, keep_marker, transpose):
    steps = parse("0M(1)|-|-|5|2M(1)|-|#|3M(1)")
    rng = Rng(seed)
    strings = ["1|2|3", "4|#", "[[ticksPerStep12]]6|-|7"]
    written = []
    i = 0
    while i < len(steps):
        step = steps[i]
        if not (step.kind == "n" and step.marker == 1):
            i += 1
            continue
        extent = 1
        while i + extent < len(steps) and steps[i + extent].kind == "-":
            extent += 1
        value, octave = step.value, step.octave
        candidates = [k for k, s in enumerate(strings) if not match_length or len(s.split("|")) == extent]
        if candidates:
            tokens = strip(strings[candidates[rng.next_int_below(len(candidates))]]).split("|")
            for j in range(extent):
                steps[i + j] = target = Step(tokens[j % len(tokens)])
                if transpose and target.kind == "n":
                    target.value += value
                    target.octave += octave
                written.append(i + j)
        i += extent
    if keep_marker:
        for k in written:
            steps[k].marker = 1
    return text(steps)


CASES = [
    ("changeNotesViaPitchStrings", change_notes_via_pitch_strings),
    ("changeSomeNotesViaNoteString", change_some_notes_via_note_string),
    ("changeSomeNotes/area", change_some_notes_area),
    ("changeSomeNotes/from", change_some_notes_from),
    ("randomizeNoteLength/area", randomize_note_length_area),
    ("randomizeNoteLength/whole", randomize_note_length_whole),
    ("randomizeVelocity/kind", randomize_velocity_kind),
    ("randomizeVelocity/chance", randomize_velocity_chance),
    ("randomizeStrum", randomize_strum),
    ("addSomeNotes/area", add_some_notes_area),
    ("addSomeNotes/from", add_some_notes_from),
    ("addSomeNotes/emptyValueRange", add_some_notes_empty_value_range),
    ("removeSomeNotes/area", remove_some_notes_area),
    ("removeSomeNotes/from", remove_some_notes_from),
    ("reduceToMaximumAmountOfNotes", reduce_to_maximum),
    ("setRndNoteMarkers", set_rnd_note_markers),
    ("rndPitchMarkedNotes", rnd_pitch_marked_notes),
    ("makeOneMarkedNoteThePeakIfNeeded", make_one_marked_note_the_peak),
    ("rndReplaceMarkedNotesWithPattern/any", lambda: rnd_replace_marked_notes(55, False, True, True)),
    ("rndReplaceMarkedNotesWithPattern/matching", lambda: rnd_replace_marked_notes(56, True, False, False)),
]


def lcg_line():
    # seed: three nextInt(), then nextInt(1000), then nextDouble() scaled to an integer.
    parts = []
    for seed in (42, -7, 123456789):
        rng = Rng(seed)
        draws = [rng.next_int() for _ in range(3)] + [rng.next_int_below(1000), int(rng.next_double() * 1e9)]
        parts.append("%d:%s" % (seed, ",".join(str(d) for d in draws)))
    return " ".join(parts)


def main():
    print("lcg\t" + lcg_line())
    for name, case in CASES:
        print(name + "\t" + case())
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Finds a message text spelled out where a listener compares the message it was sent.

Models and views talk through JUCE action messages: plain strings. A listener that compares the
incoming message with a literal ("swingChange") and misspells it compiles, runs, and silently never
refreshes. Every sender names its texts once, as constants in a header of its own
(src/*/*Messages.h), and listeners compare against those constants.

The incoming message is the parameter of a listener callback (actionListenerCallback and the
other functions that take a message) or any variable named message or msg. The check reports
each comparison of such a variable with a string literal: ==, != and the String functions that
compare (startsWith, contains, equalsIgnoreCase, ...).

A sender that spells its text out is as fragile as a listener that does, so the check also
reports a literal handed to sendActionMessage or to any function whose parameter is the message
(a listener called directly, a forwarding helper such as finishCurrentEdit), and any literal that
repeats the text of a message constant outside the header that defines it (a file-local copy of a
message compares against the copy, which nothing keeps in step). Exits with 1 on any finding.

    check_message_literals.py <src folder>
    check_message_literals.py --self-test      # the matcher against planted cases
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".mm")
# Functions whose String parameter is an incoming message, whatever it is named.
LISTENER_FUNCTIONS = re.compile(
    r"\b(?:actionListenerCallback|messageReceived|handleValueMessage|handleMessage)\s*\("
    r"\s*const\s+juce::String\s*&\s*(\w+)\s*\)")
ALWAYS_MESSAGES = {"message", "msg"}
LITERAL = r'"(?:[^"\\\n]|\\.)*"'
COMPARERS = r"(?:startsWith|startsWithIgnoreCase|endsWith|endsWithIgnoreCase|contains|containsIgnoreCase" \
            r"|equalsIgnoreCase|compare|compareIgnoreCase|indexOf|matchesWildcard)"


def strip_comments(text):
    """Blanks out comments, keeping line numbers and string literals."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"':
            j = i + 1
            while j < n and text[j] != '"' and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


# Functions that take a message (a listener, a helper that sends or forwards one), found by their
# parameter's name; their own definitions are searched across the whole tree.
MESSAGE_TAKERS = re.compile(r"\b(\w+)\s*\(\s*const\s+juce::String\s*&\s*(?:message|msg)\s*[,)]")
ALWAYS_TAKERS = {"sendActionMessage", "actionListenerCallback"}
# A message constant: `inline constexpr const char* name = "text";`.
MESSAGE_CONSTANT = re.compile(r'\bconstexpr\s+const\s+char\s*\*\s*\w+\s*=\s*(%s)' % LITERAL)
# Where message constants are defined: the senders' headers, and the few model headers that keep
# their messages in a namespace of their own.
EXTRA_MESSAGE_HEADERS = {"PatchModel.h", "PatchFilter.h", "MidiConverterModel.h"}


def is_message_header(path):
    name = os.path.basename(path)
    return name.endswith("Messages.h") or name in EXTRA_MESSAGE_HEADERS


def message_texts_in_header(text):
    return {literal[1:-1] for literal in MESSAGE_CONSTANT.findall(strip_comments(text))}


def takers_in_text(text):
    return set(MESSAGE_TAKERS.findall(strip_comments(text)))


def findings_in_text(text, takers=frozenset(), message_texts=frozenset()):
    text = strip_comments(text)
    names = set(ALWAYS_MESSAGES) | set(LISTENER_FUNCTIONS.findall(text))
    alternatives = "|".join(sorted(re.escape(name) for name in names))
    patterns = [
        re.compile(r"\b(?:%s)\s*(?:==|!=)\s*(?:juce::String\s*\(\s*)?%s" % (alternatives, LITERAL)),
        re.compile(r"%s\s*\)?\s*(?:==|!=)\s*\b(?:%s)\b" % (LITERAL, alternatives)),
        re.compile(r"\b(?:%s)\s*\.\s*%s\s*\(\s*%s" % (alternatives, COMPARERS, LITERAL)),
    ]
    callers = sorted(set(takers) | ALWAYS_TAKERS | takers_in_text(text))
    patterns.append(re.compile(r"\b(?:%s)\s*\(\s*%s" % ("|".join(map(re.escape, callers)), LITERAL)))
    found = []
    for number, line in enumerate(text.split("\n"), start=1):
        if any(pattern.search(line) for pattern in patterns):
            found.append((number, line.strip()))
        elif any(literal[1:-1] in message_texts for literal in re.findall(LITERAL, line)):
            found.append((number, line.strip()))
    return found


def source_files(src):
    for directory, folders, files in os.walk(src):
        folders[:] = sorted(f for f in folders if f != "resources")
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8", errors="replace") as handle:
                    yield path, handle.read()


def findings(src):
    sources = list(source_files(src))
    takers = set()
    message_texts = set()
    for path, text in sources:
        takers |= takers_in_text(text)
        if is_message_header(path):
            message_texts |= message_texts_in_header(text)
    result = []
    for path, text in sources:
        texts = frozenset() if is_message_header(path) else message_texts
        for number, line in findings_in_text(text, takers, texts):
            result.append("%s:%d: %s" % (os.path.relpath(path, src), number, line))
    return result


SELF_TEST_CASES = [
    # (source, number of findings); the tree's takers and message texts are those of SELF_TEST_TREE
    ('void A::actionListenerCallback (const juce::String& message) { if (message == "swingChange") f(); }', 1),
    ('void A::actionListenerCallback (const juce::String& text) { if (text != "doReset") f(); }', 1),
    ('void A::actionListenerCallback (const juce::String& m) { if ("pageChange" == m) f(); }', 1),
    ('void g() { if (msg.startsWith ("gm")) f(); }', 1),
    ('void g() { if (message == juce::String ("x")) f(); }', 1),
    ('void A::actionListenerCallback (const juce::String& message) { if (message == PageMessages::swingChange) f(); }', 0),
    ('void g() { if (token == "B(2)") f(); }', 0),
    ('// if (message == "swingChange") in a comment\nvoid g() {}', 0),
    ('/* message == "x" */ void g() {}', 0),
    ('void g() { juce::String message = "a text for the user"; }', 0),
    # Senders and direct calls of a listener with a literal.
    ('void g() { sendActionMessage ("cpmChordProgressionUpdatePartial"); }', 1),
    ('void M::f() { finishCurrentEdit ("cpmChordProgressionUpdate"); }', 1),
    ('void g() { mainScreen.actionListenerCallback ("mainScreenPageChange"); }', 1),
    ('void g() { finishCurrentEdit (ChordProgressionMessages::chordProgressionUpdate); }', 0),
    ('void g() { showBox ("a text for the user"); }', 0),
    # A file-local copy of a message that a header defines.
    ('namespace { const juce::String fullUpdateMessage { "cpmChordProgressionUpdate" }; }', 1),
    ('void g() { auto name = "cpmChordProgressionUpdateX"; }', 0),
]

SELF_TEST_TREE_TAKERS = {"finishCurrentEdit"}
SELF_TEST_TREE_HEADER = 'namespace ChordProgressionMessages { inline constexpr const char* chordProgressionUpdate = "cpmChordProgressionUpdate"; }'



def self_test():
    failures = 0
    for source, expected in SELF_TEST_CASES:
        got = len(findings_in_text(source, SELF_TEST_TREE_TAKERS, message_texts_in_header(SELF_TEST_TREE_HEADER)))
        if got != expected:
            print("self-test: %d finding(s), expected %d, in: %s" % (got, expected, source))
            failures += 1
    print("self-test: %d of %d cases as expected" % (len(SELF_TEST_CASES) - failures, len(SELF_TEST_CASES)))
    return 1 if failures else 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        print(__doc__)
        return 2
    found = findings(argv[1])
    for line in found:
        print("message spelled out as a literal (use the sender's constant): " + line)
    if found:
        return 1
    print("no message spelled out as a literal in %s" % argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Writes the Standalone app's settings file with a plug-in state, so the app starts with it.

usage: write_standalone_state.py SETTINGS_FILE STATE_XML_FILE
       write_standalone_state.py --read SETTINGS_FILE    prints the state the app saved there

The state is stored as the app stores it on exit: the XML in the framework's binary form (magic
number, length, the text and a zero byte), then in the framework's own base64 form ("<size>." and
six bits per character, least significant first), under the key "filterState".
"""

import struct
import sys
from xml.sax.saxutils import quoteattr

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
MAGIC_XML_NUMBER = 0x21324356


def binary_state(xml_text):
    text = xml_text.encode("utf-8") + b"\0"
    return struct.pack("<II", MAGIC_XML_NUMBER, len(text) - 1) + text


def framework_base64(data):
    value = int.from_bytes(data, "little")
    chars = (len(data) * 8 + 5) // 6
    return str(len(data)) + "." + "".join(ALPHABET[(value >> (6 * i)) & 63] for i in range(chars))


def read_state(settings_path):
    """The state XML that the settings file holds under "filterState", or None."""
    import xml.etree.ElementTree as ET
    for value in ET.parse(settings_path).getroot().iter("VALUE"):
        if value.get("name") == "filterState":
            size, _, chars = value.get("val", "").partition(".")
            number = sum(ALPHABET.index(c) << (6 * i) for i, c in enumerate(chars))
            data = number.to_bytes(int(size), "little")
            magic, length = struct.unpack("<II", data[:8])
            if magic != MAGIC_XML_NUMBER:
                return None
            return data[8:8 + length].decode("utf-8")
    return None


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--read":
        state = read_state(sys.argv[2])
        if state is None:
            sys.exit("no plug-in state in " + sys.argv[2])
        print(state)
        return
    settings_path, state_path = sys.argv[1], sys.argv[2]
    with open(state_path, encoding="utf-8") as f:
        xml_text = " ".join(line.strip() for line in f if line.strip())
    encoded = framework_base64(binary_state(xml_text))
    with open(settings_path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n')
        f.write("  <VALUE name=\"filterState\" val=%s/>\n" % quoteattr(encoded))
        f.write("</PROPERTIES>\n")


if __name__ == "__main__":
    main()

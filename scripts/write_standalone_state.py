#!/usr/bin/env python3
"""Writes the Standalone app's settings file with a plug-in state, so the app starts with it.

usage: write_standalone_state.py SETTINGS_FILE STATE_XML_FILE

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


def main():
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

#!/usr/bin/env python3
"""Reads and writes datastrings with Python's own zlib, base64 and hashlib, independently of the
C++ code, so the tests can check both directions against it.

  datastring_reference.py decode <file>        file holds one datastring; prints JSON
  datastring_reference.py encode <tag> <file>  file holds UTF-8 text; prints the datastring
"""
import base64
import hashlib
import json
import sys
import zlib


def decode(datastring):
    result = {"tag": "", "check": "", "expectedCheck": "", "text": None}
    if not (datastring.startswith("qors") and datastring.endswith("qore")) or "_" not in datastring:
        return result
    head, _, rest = datastring[4:].partition("_")
    tag = head
    body_and_check, _, tail = rest.rpartition("_")
    if tail != tag + "qore":
        return result
    result["tag"] = tag
    result["check"] = body_and_check[:2]
    encoded = body_and_check[2:]
    groups = encoded.split(" ")
    result["groupLengths"] = [len(g) for g in groups]
    encoded = "".join(groups)
    result["expectedCheck"] = hashlib.md5(encoded.encode("ascii")).hexdigest()[:2]
    raw = base64.b64decode(encoded.replace("-", "/"), validate=True)
    result["zlibHeader"] = raw[:2].hex()
    result["text"] = zlib.decompress(raw).decode("utf-8")
    return result


def encode(tag, text):
    encoded = base64.b64encode(zlib.compress(text.encode("utf-8"), 9)).decode("ascii").replace("/", "-")
    check = hashlib.md5(encoded.encode("ascii")).hexdigest()[:2]
    groups = " ".join(encoded[i:i + 16] for i in range(0, len(encoded), 16))
    return "qors" + tag + "_" + check + groups + "_" + tag + "qore"


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "decode":
        with open(sys.argv[2], encoding="utf-8", newline="") as f:
            print(json.dumps(decode(f.read())))
    elif len(sys.argv) == 4 and sys.argv[1] == "encode":
        with open(sys.argv[3], encoding="utf-8", newline="") as f:
            sys.stdout.write(encode(sys.argv[2], f.read()))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""The saved states the host checks give the plug-in, as the plug-in's state block: a two-bar
progression (C, then F, one bar each at 120 bpm) with the offbeat bass active on the main page, or
("gallop") one chord a quarter note, C D E F G A B C from C3, with the gallop bass (16ths on 0, 2
and 3 of each beat), so that each note's pitch tells which quarter note of the clip played it."""
import os
import struct
import sys

URI = "https://lanternfold.invalid/plugins/halvorsine"

CHORDS = ("bpm:120;mt:4;mb:4;tpq:96;sRoot:0;sScale:0;data:"
          "N48,100:0|N52,100:0|N55,100:0|n48:384|n52:384|n55:384|"
          "N53,100:384|N57,100:384|N60,100:384|n53:768|n57:768|n60:768|;")


# Root, third and fifth above each root: the bass plays the root.
GALLOP_ROOTS = (48, 50, 52, 53, 55, 57, 59, 60)


def quarter_chords(roots):
    data = ""
    for i, root in enumerate(roots):
        chord = (root, root + 4, root + 7)
        data += "".join("N%d,100:%d|" % (n, 96 * i) for n in chord) + "".join("n%d:%d|" % (n, 96 * (i + 1)) for n in chord)
    return "bpm:120;mt:4;mb:4;tpq:96;sRoot:0;sScale:0;data:" + data + ";"


CLIPS = {
    "offbeat": ("basic bass offbeat", CHORDS),
    "gallop": ("basic bass gallop", quarter_chords(GALLOP_ROOTS)),
}


def state_block(clip="offbeat"):
    patch, chords = CLIPS[clip]
    xml = ('<Generator><general currentPageIndex="2" bpm="120" activePatchModelName="%s"/>'
           '<chordProgression midiFile="%s" originalMidiFile="%s"/></Generator>' % (patch, chords, chords)).encode() + b"\0"
    return struct.pack("<II", 0x21324356, len(xml)) + xml


def framework_base64(block):
    """The wrappers' own base64: the byte count, a dot, then six bits at a time from the lowest bit
    up, in their own alphabet."""
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = int.from_bytes(block, "little")
    return "%d." % len(block) + "".join(alphabet[(bits >> (6 * i)) & 63] for i in range((len(block) * 8 + 5) // 6))


TTL_PREFIXES = ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n")


def write_lv2_state(folder, label=None, clip="offbeat"):
    """A preset bundle holding the state under the wrapper's key; with a label it is listed as a
    preset of that name."""
    os.makedirs(folder, exist_ok=True)
    with open(folder + "/manifest.ttl", "w") as f:
        f.write(TTL_PREFIXES + "<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <%s> ;\n\trdfs:seeAlso <state.ttl> .\n" % URI)
    labelled = "\trdfs:label \"%s\" ;\n" % label if label else ""
    with open(folder + "/state.ttl", "w") as f:
        f.write(TTL_PREFIXES + "<>\n\ta pset:Preset ;\n%s\tlv2:appliesTo <%s> ;\n\tstate:state [\n\t\t<%s:StateString> \"%s\"\n\t] .\n"
                % (labelled, URI, URI, framework_base64(state_block(clip))))


def vst3_preset_stream(class_id, clip="offbeat"):
    """The component state in the layout of a VST3 preset file: header, data, chunk list."""
    block = state_block(clip)
    header_size = 4 + 4 + 32 + 8
    return (b"VST3" + struct.pack("<i", 1) + class_id.encode() + struct.pack("<q", header_size + len(block))
            + block + b"List" + struct.pack("<i", 1) + b"Comp" + struct.pack("<qq", header_size, len(block)))


if __name__ == "__main__":
    # host_state.py lv2 <folder> [label] | host_state.py vst3 <preset file> <class id>; CLIP=gallop
    # picks the gallop's state.
    clip = os.environ.get("CLIP", "offbeat")
    if len(sys.argv) >= 3 and sys.argv[1] == "lv2":
        write_lv2_state(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None, clip)
    elif len(sys.argv) == 4 and sys.argv[1] == "vst3":
        os.makedirs(os.path.dirname(sys.argv[2]), exist_ok=True)
        with open(sys.argv[2], "wb") as f:
            f.write(vst3_preset_stream(sys.argv[3], clip))
    else:
        sys.exit("usage: [CLIP=gallop] host_state.py lv2 <folder> [preset label] | host_state.py vst3 <preset file> <class id>")

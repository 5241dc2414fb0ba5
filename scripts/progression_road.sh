#!/usr/bin/env bash
# Drives the built Standalone app on a virtual screen (Xvfb) along the road of one chord
# progression, as a user would with the mouse and the keyboard (xdotool):
#   generate a progression on the choose page, see it on the edit page, confirm it with "OK", let
#   the main page's tiles render, drag the first tile's clip out, and read the dragged MIDI file
#   with python3-mido.
# It saves a picture of each page and the notes of the clip:
#   scripts/progression_road.sh [build folder] [output folder]
# Defaults: build/ and docs/ (road-choose.png, road-edit.png, road-main.png, road-clip.txt).
# The app runs with a throw-away HOME that already has the first-opening marker and a TMPDIR of
# its own, where the drag leaves its file.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${1:-build}"
OUT_DIR="${2:-docs}"
command -v xdotool >/dev/null || { echo "error: xdotool is missing; run scripts/setup-deps.sh" >&2; exit 1; }
# Debian's interpreter has python3-mido; another python3 first on PATH may not.
PYTHON=/usr/bin/python3
[ -x "$PYTHON" ] || PYTHON=python3

source scripts/standalone_on_virtual_screen.sh
fail() {
    echo "error: $*" >&2
    tail -20 "$WORK/app.log" >&2 || true
    exit 1
}
start_standalone "$BUILD_DIR"

WINDOW=""
for _ in $(seq 60); do
    WINDOW="$(xdotool search --name '^Halvorsine$' 2>/dev/null | head -1 || true)"
    [ -n "$WINDOW" ] && break
    sleep 0.5
done
[ -n "$WINDOW" ] || fail "the app's window did not appear"
# the first start unpacks the factory data behind a progress window
sleep "${ROAD_START_DELAY:-10}"
kill -0 "$APP_PID" 2>/dev/null || fail "the app ended early"

# The editor lies under the app's own title bar: one pixel of border, 27 of title bar.
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
EDITOR_X=$((X + 1))
EDITOR_Y=$((Y + 27))

at() { xdotool mousemove "$((EDITOR_X + $1))" "$((EDITOR_Y + $2))"; }
click() { at "$1" "$2"; sleep 0.3; xdotool click 1; }
shot() {
    sleep "${2:-1}"
    save_screen "$OUT_DIR/road-$1.png"
}

# 1. The choose page: "Generate chord progression" opens the generator menu; the first algorithm.
shot choose
click 312 355
sleep 1
xdotool key Down Return

# 2. The edit page with the generated chords; "OK" confirms them.
shot edit 3
click 832 475

# 3. The main page renders the tiles in view; the first tile's drag box hands its clip over.
shot main "${ROAD_RENDER_DELAY:-8}"
at "${ROAD_DRAG_X:-805}" "${ROAD_DRAG_Y:-59}"
sleep 0.5
xdotool mousedown 1
sleep 0.3
for step in 1 2 3 4; do xdotool mousemove_relative -- -40 20; sleep 0.1; done
xdotool mouseup 1
sleep 1

CLIP="$(find "$WORK/tmp" -name 'midi-*.mid' -printf '%T@ %p\n' | sort -rn | head -1 | cut -d' ' -f2- || true)"
[ -n "$CLIP" ] || fail "no clip was handed over for dragging"
"$PYTHON" scripts/clip_notes.py "$CLIP" >"$OUT_DIR/road-clip.txt" || fail "the dragged clip holds no readable notes"
echo "the dragged clip $(basename "$CLIP"): $(($(wc -l <"$OUT_DIR/road-clip.txt") - 1)) notes, see $OUT_DIR/road-clip.txt"

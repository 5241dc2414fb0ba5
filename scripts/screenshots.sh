#!/usr/bin/env bash
# Starts the Standalone app on a virtual screen (Xvfb) and saves a picture of its window:
#   scripts/screenshots.sh [build folder] [output PNG] [page]
# Defaults: build/ and docs/editor.png. The app runs with a throw-away HOME that already has the
# first-opening marker, so the editor shows as a returning user sees it. With page "main" the app
# starts with a state whose chord progression is confirmed, so it opens on the generator's main
# page and renders the tiles in view (scripts/main-page-state.xml). With test_variant0 built it
# also saves the step-editing screens of the sibling products beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${1:-build}"
OUTPUT="${2:-docs/editor.png}"
PAGE="${3:-}"
APP="$BUILD_DIR/Halvorsine_artefacts/Release/Standalone/Halvorsine"
[ -x "$APP" ] || { echo "error: $APP is missing; build the Standalone target first" >&2; exit 1; }

WORK="$(mktemp -d)"
XVFB_PID=""
APP_PID=""
cleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# a free display number
DISPLAY_NUMBER=97
while [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] || [ -e "/tmp/.X$DISPLAY_NUMBER-lock" ]; do
    DISPLAY_NUMBER=$((DISPLAY_NUMBER + 1))
done

mkdir -p "$WORK/fb" "$WORK/home/Documents/Lanternfold/Halvorsine/settings"
touch "$WORK/home/Documents/Lanternfold/Halvorsine/settings/wasShownAtLeastOnce.dat"
if [ "$PAGE" = "main" ]; then
    mkdir -p "$WORK/home/.config"
    python3 scripts/write_standalone_state.py "$WORK/home/.config/Halvorsine.settings" scripts/main-page-state.xml
fi

# -br: a black root window, which the crop below removes
Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x900x24 -br -nolisten tcp -fbdir "$WORK/fb" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break; sleep 0.1; done

HOME="$WORK/home" DISPLAY=":$DISPLAY_NUMBER" "$APP" >"$WORK/app.log" 2>&1 &
APP_PID=$!

# the first start unpacks the factory data; give the window time to appear and paint
sleep "${SCREENSHOT_DELAY:-12}"
if ! kill -0 "$APP_PID" 2>/dev/null; then
    echo "error: the app ended early:" >&2
    cat "$WORK/app.log" >&2
    exit 1
fi

mkdir -p "$(dirname "$OUTPUT")"
python3 scripts/xwd_to_png.py "$WORK/fb/Xvfb_screen0" "$OUTPUT"
echo "wrote $OUTPUT"

# The sibling products' step-editing screens (pattern page editor, step extra-data editor) are
# painted by their test program on the same virtual screen; the pictures land in the build folder
# and are copied next to the editor's. Skipped when that test program is not built.
VARIANT_TESTS="$BUILD_DIR/test_variant0"
if [ -x "$VARIANT_TESTS" ]; then
    DISPLAY=":$DISPLAY_NUMBER" "$VARIANT_TESTS" --gtest_filter='PatternPageEditor.Screenshot:ExtraDataEditor.Screenshot' >"$WORK/variant0.log" 2>&1 \
        || { echo "error: the step-editing screenshots failed:" >&2; cat "$WORK/variant0.log" >&2; exit 1; }
    for picture in pattern-page-editor.png step-extra-data-editor.png; do
        cp "$BUILD_DIR/$picture" "$(dirname "$OUTPUT")/$picture"
        echo "wrote $(dirname "$OUTPUT")/$picture"
    done
fi

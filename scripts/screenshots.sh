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
source scripts/standalone_on_virtual_screen.sh
if [ "$PAGE" = "main" ]; then
    mkdir -p "$WORK/home/.config"
    python3 scripts/write_standalone_state.py "$WORK/home/.config/Halvorsine.settings" scripts/main-page-state.xml
fi
start_standalone "$BUILD_DIR"

# the first start unpacks the factory data; give the window time to appear and paint
sleep "${SCREENSHOT_DELAY:-12}"
if ! kill -0 "$APP_PID" 2>/dev/null; then
    echo "error: the app ended early:" >&2
    cat "$WORK/app.log" >&2
    exit 1
fi

save_screen "$OUTPUT"

# The sibling products' step-editing screens (pattern page editor, step extra-data editor) are
# painted by their test program on the same virtual screen; the pictures land in the build folder
# and are copied next to the editor's. Skipped when that test program is not built.
VARIANT_TESTS="$BUILD_DIR/test_variant0"
if [ -x "$VARIANT_TESTS" ]; then
    "$VARIANT_TESTS" --gtest_filter='PatternPageEditor.Screenshot:ExtraDataEditor.Screenshot' >"$WORK/variant0.log" 2>&1 \
        || { echo "error: the step-editing screenshots failed:" >&2; cat "$WORK/variant0.log" >&2; exit 1; }
    for picture in pattern-page-editor.png step-extra-data-editor.png; do
        cp "$BUILD_DIR/$picture" "$(dirname "$OUTPUT")/$picture"
        echo "wrote $(dirname "$OUTPUT")/$picture"
    done
fi

# The MIDI converter window with a fixture file, painted by its UI test into the build folder.
UI_TESTS="$BUILD_DIR/test_ui"
if [ -x "$UI_TESTS" ]; then
    "$UI_TESTS" --gtest_filter='ConverterWindow.PaintedWithAFileShowsItsNotesWhereTheMouseFindsThem' >"$WORK/converter.log" 2>&1 \
        || { echo "error: the converter window picture failed:" >&2; cat "$WORK/converter.log" >&2; exit 1; }
    if [ -f "$BUILD_DIR/converter-window.png" ]; then
        cp "$BUILD_DIR/converter-window.png" "$(dirname "$OUTPUT")/converter-window.png"
        echo "wrote $(dirname "$OUTPUT")/converter-window.png"
    fi
fi

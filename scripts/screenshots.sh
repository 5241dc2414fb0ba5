#!/usr/bin/env bash
# Starts the Standalone app on a virtual screen (Xvfb) and saves a picture of its window:
#   scripts/screenshots.sh [build folder] [output PNG] [page]
# Defaults: build/ and docs/editor.png. The app runs with a throw-away HOME that already has the
# first-opening marker, so the editor shows as a returning user sees it. With page "main" the app
# starts with a state whose chord progression is confirmed, so it opens on the generator's main
# page and renders the tiles in view (scripts/main-page-state.xml). With the sibling products' test
# programs built (test_variant0, test_variant1_vorrel, test_variant1_tessivane) it also saves their
# screens beside it.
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

# The sibling products' screens (the variant "0" main screen, the step-editing screens, the
# sub-project panels) are painted by their test programs on the same virtual screen; the pictures
# land in the build folder and are copied next to the editor's. A program that is not built is
# skipped.
copy_pictures() {
    local program="$1" filter="$2"
    shift 2
    [ -x "$BUILD_DIR/$program" ] || return 0
    "$BUILD_DIR/$program" --gtest_filter="$filter" >"$WORK/$program.log" 2>&1 \
        || { echo "error: the pictures of $program failed:" >&2; cat "$WORK/$program.log" >&2; exit 1; }
    for picture in "$@"; do
        cp "$BUILD_DIR/$picture" "$(dirname "$OUTPUT")/$picture"
        echo "wrote $(dirname "$OUTPUT")/$picture"
    done
}

copy_pictures test_variant0 'MainScreen.PictureOfTheMainScreenWithAPage:PatternPageEditor.Screenshot:ExtraDataEditor.Screenshot' \
    variant0-main-screen.png pattern-page-editor.png step-extra-data-editor.png
copy_pictures test_variant1_vorrel 'VorrelProduct.PictureOfThePanel' subproject-vorrel.png
copy_pictures test_variant1_tessivane 'TessivaneHeader.PictureOfThePanel' subproject-tessivane.png

# The MIDI converter window with a fixture file, painted by its UI test into the build folder.
copy_pictures test_ui 'ConverterWindow.PaintedWithAFileShowsItsNotesWhereTheMouseFindsThem' converter-window.png

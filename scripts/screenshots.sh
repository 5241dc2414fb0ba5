#!/usr/bin/env bash
# Makes every picture of README.md and docs/DEVELOPING.md from today's code, in one run:
#   scripts/screenshots.sh [build folder] [output folder]
# Defaults: build/ and docs/. It needs the Standalone app and the test programs that paint pictures
# (test_ui, test_variant0, test_variant1_vorrel, test_variant1_tessivane); ./test.sh builds them all.
#
# - main-page.png: the Standalone app on a virtual screen (Xvfb), started with a state whose chord
#   progression is confirmed (scripts/main-page-state.xml), so it opens on the generator's main page
#   and renders the tiles in view. The app runs with a throw-away HOME that already has the
#   first-opening marker, so the editor shows as a returning user sees it.
# - welcome.png: the app's very first start, with the welcome panel.
# - road-choose.png, road-edit.png, road-main.png, road-clip.txt: scripts/progression_road.sh, which
#   drives the app along the road of one progression with the mouse.
# - The rest is painted headless by the test programs (the look gallery, the left column, the
#   converter window, the sibling products' screens) into the build folder and copied.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${1:-build}"
OUT_DIR="${2:-docs}"
mkdir -p "$OUT_DIR"

# Every program is looked for first, so that a missing one stops the run before any picture changes.
missing=()
[ -x "$BUILD_DIR/Halvorsine_artefacts/Release/Standalone/Halvorsine" ] || missing+=("the Standalone app")
for program in test_ui test_variant0 test_variant1_vorrel test_variant1_tessivane; do
    [ -x "$BUILD_DIR/$program" ] || missing+=("$program")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "error: not built in $BUILD_DIR: ${missing[*]}; run ./test.sh (or cmake --build $BUILD_DIR) first" >&2
    exit 1
fi

main_page() {
    source scripts/standalone_on_virtual_screen.sh
    mkdir -p "$WORK/home/.config"
    python3 scripts/write_standalone_state.py "$WORK/home/.config/Halvorsine.settings" scripts/main-page-state.xml
    start_standalone "$BUILD_DIR"
    # the first start unpacks the factory data; give the window time to appear, render and paint
    sleep "${SCREENSHOT_DELAY:-12}"
    if ! kill -0 "$APP_PID" 2>/dev/null; then
        echo "error: the app ended early:" >&2
        cat "$WORK/app.log" >&2
        exit 1
    fi
    save_screen "$OUT_DIR/main-page.png"
}
# In a subshell of its own: the sourced helper's clean-up ends the app and its screen on exit.
(main_page)

# welcome.png: the app's very first start, without the first-opening marker, shows the welcome panel
# over the choose page once the factory data is installed.
welcome() {
    source scripts/standalone_on_virtual_screen.sh
    rm -f "$WORK/home/Documents/Lanternfold/Halvorsine/settings/wasShownAtLeastOnce.dat"
    start_standalone "$BUILD_DIR"
    sleep "${SCREENSHOT_DELAY:-12}"
    if ! kill -0 "$APP_PID" 2>/dev/null; then
        echo "error: the app ended early:" >&2
        cat "$WORK/app.log" >&2
        exit 1
    fi
    save_screen "$OUT_DIR/welcome.png"
}
(welcome)

scripts/progression_road.sh "$BUILD_DIR" "$OUT_DIR"

# The painted pictures land in the build folder. The UI tests start a virtual screen of their own
# when there is no display.
copy_pictures() {
    local program="$1" filter="$2"
    shift 2
    local log
    log="$(mktemp)"
    "$BUILD_DIR/$program" --gtest_filter="$filter" >"$log" 2>&1 \
        || { echo "error: the pictures of $program failed:" >&2; cat "$log" >&2; rm -f "$log"; exit 1; }
    rm -f "$log"
    for picture in "$@"; do
        cp "$BUILD_DIR/$picture" "$OUT_DIR/$picture"
        echo "wrote $OUT_DIR/$picture"
    done
}

copy_pictures test_ui 'LookGallery.WritesTheGalleryImage:LeftColumn.PictureOfTheColumnWithTheLibrarysTags:ConverterWindow.PaintedWithAFileShowsItsNotesWhereTheMouseFindsThem:ExportProgressWindow.PictureOfTheBoxThatEndsAnExport' \
    ui-gallery.png left-column.png converter-window.png export-box.png
copy_pictures test_variant0 'MainScreen.PictureOfTheMainScreenWithAPage:PatternPageEditor.Screenshot:ExtraDataEditor.Screenshot:PresetBrowser.LayoutAndPictureWithTwoPackages' \
    variant0-main-screen.png pattern-page-editor.png step-extra-data-editor.png preset-browser.png
copy_pictures test_variant1_vorrel 'VorrelProduct.PictureOfThePanel' subproject-vorrel.png
copy_pictures test_variant1_tessivane 'TessivaneHeader.PictureOfThePanel' subproject-tessivane.png

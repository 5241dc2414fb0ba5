#!/usr/bin/env bash
# Starts the Standalone app on a virtual screen (Xvfb) and saves a picture of its window:
#   scripts/screenshots.sh [build folder] [output PNG]
# Defaults: build/ and docs/editor.png. The app runs with a throw-away HOME that already has the
# first-opening marker, so the editor shows as a returning user sees it.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${1:-build}"
OUTPUT="${2:-docs/editor.png}"
source scripts/standalone_on_virtual_screen.sh
start_standalone "$BUILD_DIR"

# the first start unpacks the factory data; give the window time to appear and paint
sleep "${SCREENSHOT_DELAY:-12}"
if ! kill -0 "$APP_PID" 2>/dev/null; then
    echo "error: the app ended early:" >&2
    cat "$WORK/app.log" >&2
    exit 1
fi

save_screen "$OUTPUT"

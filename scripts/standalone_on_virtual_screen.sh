# Sourced by the scripts that run the built Standalone app on a virtual screen (Xvfb):
#   start_standalone BUILD_DIR   starts the screen and the app; sets APP_PID and DISPLAY
#   save_screen OUTPUT.png       saves the app's window (the screen cropped to it)
# Sourcing makes the work folder $WORK with the app's HOME ($WORK/home), which a script may fill
# further before it starts the app.
# The app runs with a throw-away HOME that already has the first-opening marker, so the editor
# shows as a returning user sees it, and with a TMPDIR of its own ($WORK/tmp). Everything ends and
# goes away when the calling script exits.

WORK="$(mktemp -d)"
XVFB_PID=""
APP_PID=""
cleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/fb" "$WORK/tmp" "$WORK/home/Documents/Lanternfold/Halvorsine/settings"
touch "$WORK/home/Documents/Lanternfold/Halvorsine/settings/wasShownAtLeastOnce.dat"

start_standalone() {
    local app="$1/Halvorsine_artefacts/Release/Standalone/Halvorsine"
    [ -x "$app" ] || { echo "error: $app is missing; build the Standalone target first" >&2; exit 1; }

    # a free display number
    local number=97
    while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
        number=$((number + 1))
    done
    export DISPLAY=":$number"

    # -br: a black root window, which save_screen's crop removes
    Xvfb "$DISPLAY" -screen 0 1280x900x24 -br -nolisten tcp -fbdir "$WORK/fb" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$number" ] && break; sleep 0.1; done

    HOME="$WORK/home" TMPDIR="$WORK/tmp" "$app" >"$WORK/app.log" 2>&1 &
    APP_PID=$!
}

save_screen() {
    mkdir -p "$(dirname "$1")"
    python3 scripts/xwd_to_png.py "$WORK/fb/Xvfb_screen0" "$1"
    echo "wrote $1"
}

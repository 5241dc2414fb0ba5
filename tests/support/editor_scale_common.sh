# Sourced (after check_common.sh) by the checks that choose a size in the editor's scale menu inside
# a GUI host on a virtual screen and read the windows' sizes. Every wait polls for what it waits
# for; its guard only ends a hang.

# stop_all_at_exit: at exit, each process in pids, the last started first, is asked to end (a JACK
# server killed outright keeps its place in the machine's short list of servers, see
# start_jack_dummy), then the work area goes.
stop_all_at_exit() {
    trap stop_all EXIT
}

stop_all() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop_process "${pids[i]}" 3; done
    end_work_area
}

# width height of a window
size_of() {
    xwininfo -id "$1" 2>/dev/null | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w, h }'
}

# deepest_child <window>: the innermost window below it (host's frame, plug, ..., the editor's own).
deepest_child() {
    xwininfo -id "$1" -tree 2>/dev/null | grep -E '^ +0x[0-9a-f]+ ' \
        | awk '{ match($0, /^ */); if (RLENGTH >= depth) { depth = RLENGTH; line = $0 } } END { print line }' \
        | awk '{ print $1 }'
}

# The top-level windows on the screen that are mapped, one id a line.
mapped_top_windows() {
    xwininfo -root -children 2>/dev/null | awk '/^ +0x[0-9a-f]+ / { print $1 }' | while read -r id; do
        xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && echo "$id"
    done
}

# choose_scale <entry> [scale]: opens the scale menu with the cog at the choose page's top left (the
# editor drawn at that scale, 1 unless told) and clicks the entry (1 for 50 %, 11 for 150 %, ...).
# The menu opens at the mouse, drawn at the editor's scale: at 100 % its first entry starts 35
# pixels below its top and each is 22 pixels high, at 150 % half as much again. Needs editor.
entry_height=22
first_entry_y=35
choose_scale() {
    local entry=$1 scale=${2:-1} before menu mx my closed entry_x entry_y
    before=$(mapped_top_windows)
    xdotool mousemove --window "$editor" "$(awk -v s="$scale" 'BEGIN { print int(30 * s) }')" \
        "$(awk -v s="$scale" 'BEGIN { print int(26 * s) }')" click 1 || fail "xdotool could not click the cog"
    menu=
    for _ in $(seq 600); do
        menu=$(mapped_top_windows | grep -vxF "$before" | head -n 1)
        [ -n "$menu" ] && break
        sleep 0.1
    done
    [ -n "$menu" ] || fail "no scale menu opened"
    entry_x=$(awk -v s="$scale" 'BEGIN { print int(40 * s) }')
    read -r mx my < <(xwininfo -id "$menu" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 } END { print x, y }')
    entry_y=$(awk -v s="$scale" -v e="$entry" -v first="$first_entry_y" -v h="$entry_height" \
        'BEGIN { print int(s * (first + (e - 1) * h + h / 2)) }')
    xdotool mousemove $((mx + entry_x)) $((my + entry_y)) \
        || fail "xdotool could not move to the menu entry"
    # The framework's menu takes a button released within 250 ms of its opening for the end of the
    # press that opened it and picks nothing, so a click close behind the window's mapping (a fast
    # machine) is lost and the menu stays open. The menu opened before its window was seen mapped,
    # so a click after this pause never falls within that time, however loaded the machine.
    sleep 0.3
    xwininfo -id "$menu" 2>/dev/null | grep -q "Map State: IsViewable" || fail "the scale menu closed before its entry was clicked"
    xdotool click 1 || fail "xdotool could not click the menu entry"
    closed=
    for _ in $(seq 600); do
        xwininfo -id "$menu" 2>/dev/null | grep -q "Map State: IsViewable" || { closed=1; break; }
        sleep 0.1
    done
    [ -n "$closed" ] || fail "the scale menu stayed open after its entry $entry was clicked"
}

# wait_for_scale_saved <factor>: until the product's settings hold that scale factor.
wait_for_scale_saved() {
    for _ in $(seq 600); do
        grep -q "uiScaleFactor=\"$1\"" "$settings_dir/settings.xml" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "the scale factor $1 was not chosen"
}

# find_paint_reader: sets paint_reader to a python3 whose imaging library reads an X screen (what
# the editor's window shows, tests/support/editor_paint.py); ends the check as skipped when none.
find_paint_reader() {
    local python
    for python in python3 /usr/bin/python3; do
        if "$python" -c 'from PIL import features; import sys; sys.exit(0 if features.check("xcb") else 1)' 2>/dev/null; then
            paint_reader=("$python" "$(dirname "${BASH_SOURCE[0]}")/editor_paint.py")
            return 0
        fi
    done
    echo "SKIPPED: no python3 with an imaging library that reads the screen (Debian package python3-pil)"
    exit $skip
}

# x y width height of a window, on the screen
area_of() {
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print x, y, w, h }'
}

# The mouse goes to the screen's far corner, so that no hover light or tip shows on the editor.
mouse_away() {
    xdotool mousemove 10000 10000 || fail "xdotool could not move the mouse"
}

# Each look at the screen starts python: 100 looks, at least 0.4 s apart, are the hang guard of the
# two waits below.

# grab_editor <picture>: what the editor's window shows, once it has been drawn and two looks in a
# row see the same. Needs editor.
grab_editor() {
    local before=$work/editor-before.png area
    mouse_away
    rm -f "$before"
    for _ in $(seq 100); do
        read -ra area < <(area_of "$editor")
        if "${paint_reader[@]}" grab "$1" "${area[@]}" && [ -f "$before" ] && cmp -s "$1" "$before"; then
            return 0
        fi
        [ -f "$1" ] && mv "$1" "$before"
        sleep 0.4
    done
    fail "the editor's window did not settle on one drawing"
}

# wait_until_editor_fills <reference picture>: until the editor's window shows the reference in its
# top-left corner and the editor's plain background in all the room beside and below it.
wait_until_editor_fills() {
    local seen area
    mouse_away
    for _ in $(seq 100); do
        read -ra area < <(area_of "$editor")
        seen=$("${paint_reader[@]}" fills "$1" "${area[@]}") && { echo "$seen"; return 0; }
        sleep 0.4
    done
    fail "the editor does not fill its window: $seen"
}

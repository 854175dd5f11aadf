#!/usr/bin/env bash
# The real program's clipboard on a real display (run under scripts/with-xvfb),
# with xclip standing for another program:
# - a PNG that another program holds on the clipboard is pasted with Ctrl+V,
#   exactly; it has no file behind it, so Save asks for a name;
# - after an effect, Ctrl+C offers the working picture as PNG, BMP and JPEG,
#   and the PNG another program takes is that picture exactly;
# - the program copied from still answers the clipboard until it ends.
# Usage: clipboard.sh PROGRAM PICTOOL
set -euo pipefail
program=$1
pictool=$2
# shellcheck source=../scripts/window.sh
. "$(dirname "$0")/../scripts/window.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true' EXIT

fail() { echo "FAIL: $*"; exit 1; }
command -v xclip >/dev/null || { echo "SKIP: no xclip"; exit 77; }

"$pictool" make "$work/shot.bmp" 53 31
"$pictool" png "$work/shot.bmp" "$work/shot.png"

"$program" &
pid=$!
wid=$(wait_for_main_window 20) || fail "no main window"
xdotool windowactivate --sync "$wid"

# Another program takes the clipboard with a PNG, as a screenshot tool does.
xclip -selection clipboard -t image/png -i "$work/shot.png"
# The window follows the 53 x 31 picture: at its smallest, 364 x 233 pixels.
xdotool key --clearmodifiers ctrl+v
wait_for 20 size_is "$wid" 364x233 || fail "after Ctrl+V the window is $(outer_size "$wid"), expected 364x233"

# No file behind it: Save runs Save As.
before=$(window_count)
xdotool key --clearmodifiers ctrl+s
wait_for 20 more_windows_than "$before" || fail "Save after a paste asked for no name"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 15 "$work/pasted.bmp"
xdotool key Return
wait_for 20 test -f "$work/pasted.bmp" || fail "nothing saved after the paste"
wait_for 20 active_window_is "$wid" || fail "the save dialog stays"
"$pictool" same "$work/shot.bmp" "$work/pasted.bmp" || fail "the pasted picture is not the PNG put by xclip"
echo "ok: a PNG put on the clipboard by another program pasted exactly; Save asked for a name"

# Monochrome by its button (the first, focused), then Ctrl+C.
xdotool windowactivate --sync "$wid"
xdotool key space
xdotool key --clearmodifiers ctrl+c
offers() { xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx "$1"; }
for kind in image/png image/bmp image/jpeg; do
  wait_for 20 offers "$kind" || fail "the clipboard does not offer $kind: $(xclip -o -selection clipboard -t TARGETS)"
done
xclip -o -selection clipboard -t image/png >"$work/copied.png" || fail "no PNG from the clipboard"
"$pictool" check "$work/shot.bmp" "$work/copied.png" || fail "the PNG taken is not the monochrome working picture"
xclip -o -selection clipboard -t image/bmp >"$work/copied.bmp" || fail "no BMP from the clipboard"
"$pictool" check "$work/shot.bmp" "$work/copied.bmp" || fail "the BMP taken is not the monochrome working picture"
echo "ok: Ctrl+C gave another program the working picture as PNG and BMP, exactly"

xdotool key --clearmodifiers alt+F4
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit code $status"
echo "ok: all"

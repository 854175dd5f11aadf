#!/usr/bin/env bash
# The real program in a real window (run under scripts/with-xvfb, so there is
# a window manager and frames, on a screen of any size from 1366 x 768 up),
# driven by keyboard as a user would:
# - started with a file, it opens it and first shows centred, fitted to it;
#   the monochrome button, reached by keyboard, applies; Save writes that file;
# - a file that cannot be opened is told in a message box, and changes
#   neither the remembered path nor the undo copy;
# - the About window is not transient for the program;
# - an Open during a vibration pass on a large picture shows the new file
#   exactly, its undo copy is the picture from before the pass, and Save As
#   writes both as they are;
# - the close box ends the program with exit code 0, and so does its window
#   being destroyed by another program;
# - started with a picture larger than the screen, its frame lies on the
#   screen, centred, and the whole picture shows shrunk, its aspect kept, a
#   checkerboard as an even grey; Ctrl+0 shows its pixels exactly, 1:1, and
#   the arrow keys and the wheel scroll them; an effect saved by Save As is
#   exact on every pixel; a 640 x 480 picture shows 1:1 in the window the
#   fitting formula gives.
# Usage: realwindow.sh PROGRAM PICTOOL
set -euo pipefail
program=$1
pictool=$2
# shellcheck source=../scripts/window.sh
. "$(dirname "$0")/../scripts/window.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true' EXIT

fail() { echo "FAIL: $*"; exit 1; }
lumivex_windows() { xdotool search --onlyvisible --name '^Lumivex$' 2>/dev/null | wc -l; }
lumivex_windows_are() { [ "$(lumivex_windows)" -eq "$1" ]; }
# Waits for a dialog or message box to open and take the focus.
wait_for_dialog() {
  wait_for 20 more_windows_than "$1" || fail "no $2"
  wait_for 20 active_window_is_not "$wid" || fail "the $2 has no focus"
}
# open_by_dialog NAME / save_as NAME: the file dialog by keyboard.
open_by_dialog() {
  local before; before=$(window_count)
  xdotool key --clearmodifiers ctrl+o
  wait_for_dialog "$before" "open dialog"
  xdotool type --delay 15 "$1"
  xdotool key Return
}
save_as() {
  local before; before=$(window_count)
  xdotool key --clearmodifiers ctrl+e
  wait_for_dialog "$before" "save dialog"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 15 "$1"
  xdotool key Return
  wait_for 20 test -f "$1" || fail "nothing saved as $1"
  wait_for 20 active_window_is "$wid" || fail "the save dialog stays"
}

input="$work/input picture.bmp"
original="$work/original.bmp"
bad="$work/photo_v2.jpg"
large="$work/large.bmp"
other="$work/other.bmp"
"$pictool" make "$input"
cp "$input" "$original"
printf 'no picture here\n' >"$bad"
cp "$bad" "$work/bad copy"
"$pictool" make "$large" 1200 8000
"$pictool" make "$other" 53 31

# Started with a file: it opens, and the window follows the 37 x 23 picture:
# max(41 * 15 + 550, 5460) x (27 * 15 + 1600) twips = 364 x 233 pixels.
"$program" "$input" &
pid=$!
wid=$(wait_for_main_window 20) || fail "no main window"
[ "$(xdotool getwindowname "$wid")" = "Lumivex" ] || fail "title"
wait_for 20 size_is "$wid" 364x233 || fail "outer size $(outer_size "$wid"), expected 364x233"
frame_centred "$wid" || fail "the frame $(outer_geometry "$wid") is not centred on $(work_area)"
echo "ok: the file given at start opened, window fitted to 364x233, centred"

# The first toolbar button, monochrome, has the focus: Space presses it.
xdotool windowactivate --sync "$wid"
xdotool key space

# A file that cannot be read: a message box, and nothing else changes.
open_by_dialog "$bad"
wait_for 20 lumivex_windows_are 2 || fail "no message box for a file that cannot be opened"
xdotool key Return
wait_for 20 lumivex_windows_are 1 || fail "the message box stays"
cmp -s "$bad" "$work/bad copy" || fail "the unreadable file changed"
echo "ok: a file that cannot be opened is told"

# Save writes the file opened at start, not the one that failed.
wait_for 20 active_window_is "$wid" || fail "the main window has no focus"
xdotool key --clearmodifiers ctrl+s
wait_for 20 "$pictool" check "$original" "$input" || fail "Save did not write the monochrome over the file opened"
cmp -s "$bad" "$work/bad copy" || fail "Save wrote over the file that failed to open"
echo "ok: Save wrote the file opened at start"

# Undo gives the picture from before the effect: the failed Open kept it.
xdotool key --clearmodifiers ctrl+z
save_as "$work/undone.bmp"
"$pictool" same "$original" "$work/undone.bmp" || fail "the undo copy after a failed Open"
echo "ok: a failed Open keeps the undo copy"

# The About window is a window of its own, not held above the main window.
before=$(window_count)
xdotool key --clearmodifiers ctrl+a
wait_for 20 more_windows_than "$before" || fail "no About window"
about=$(xdotool search --onlyvisible --name 'バージョン情報' | head -n 1)
[ -n "$about" ] || fail "no About window by its title"
xprop -id "$about" WM_TRANSIENT_FOR | grep -q 'not found' || fail "the About window is transient: $(xprop -id "$about" WM_TRANSIENT_FOR)"
xdotool key Escape
wait_for 20 window_count_is "$before" || fail "Esc leaves the About window open"
echo "ok: the About window is not transient, Esc closes it"

# A large picture; its vibration pass runs while Open, pressed at once after
# the button, opens another file. Tab thrice from monochrome reaches it.
wait_for 20 active_window_is "$wid" || fail "the main window has no focus"
open_by_dialog "$large"
size_is_not() { ! size_is "$1" "$2"; }
wait_for 30 size_is_not "$wid" 364x233 || fail "the large picture did not open"
wait_for 20 frame_on_screen "$wid" || fail "the frame $(outer_geometry "$wid") is off the screen $(work_area)"
xdotool key --delay 0 Tab Tab Tab space ctrl+o
before=1
wait_for_dialog "$before" "open dialog inside the vibration pass"
xdotool type --delay 15 "$other"
xdotool key Return
wait_for 60 size_is "$wid" 364x233 || fail "after Open inside the pass the size is $(outer_size "$wid")"
save_as "$work/other saved.bmp"
"$pictool" same "$other" "$work/other saved.bmp" || fail "the pass painted over the file opened inside it"
xdotool key --clearmodifiers ctrl+z
save_as "$work/large undone.bmp"
"$pictool" same "$large" "$work/large undone.bmp" \
  || fail "the undo copy is not the large picture from before the pass (did Open run after it?)"
echo "ok: Open inside a vibration pass shows the new file exactly"

# The close box (the window manager's close) ends the program with 0.
xdotool windowactivate --sync "$wid"
xdotool key --clearmodifiers alt+F4
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit code $status"
echo "ok: exit code 0"

# A window that another program destroys, with no close asked for, ends the
# program with 0.
"$program" &
pid=$!
wid=$(wait_for_main_window 20) || fail "no main window"
xdotool windowclose "$wid"
# Ended: no longer there, or a zombie waiting to be reaped.
process_gone() { ! ps -o stat= -p "$pid" | grep -qv '^Z'; }
wait_for 20 process_gone || fail "the program runs on after its window was destroyed"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit code $status after the window was destroyed"
echo "ok: a window destroyed by another program ends the program with exit code 0"

# Started with a picture larger than the screen: shown whole, shrunk.
big="$work/big.bmp"
small="$work/small.bmp"
"$pictool" marked "$big" 3000 2000
"$pictool" marked "$small" 640 480
shot="$work/screen.png"
screenshot() { xdotool mousemove 0 0; sleep 0.5; import -window root "$shot"; }
"$program" "$big" &
pid=$!
wid=$(wait_for_main_window 20) || fail "no main window with the large picture"
wait_for 20 frame_on_screen "$wid" || fail "the frame $(outer_geometry "$wid") is off the screen $(work_area)"
wait_for 20 frame_centred "$wid" || fail "the frame $(outer_geometry "$wid") is not centred on $(work_area)"
xdotool windowactivate --sync "$wid"
screenshot
shown=$("$pictool" whole "$shot" 3000 2000) || fail "the whole picture is not shown as its grey shrunk copy (at $shown)"
echo "ok: on $(work_area), frame $(outer_geometry "$wid"), the 3000 x 2000 picture shown whole at $shown"

# Ctrl+0: its pixels exactly, from its top-left corner; the keys and the wheel scroll.
xdotool key --clearmodifiers ctrl+0
wait_for 20 frame_on_screen "$wid" || fail "at actual size the frame $(outer_geometry "$wid") is off the screen"
screenshot
read -r x y < <("$pictool" corner "$shot") || fail "no top-left corner at actual size"
"$pictool" shows "$shot" "$big" "$x" "$y" 0 0 600 400 || fail "actual size does not show the picture's pixels"
xdotool key --delay 20 Down Down Down Down Down Right Right Right
xdotool mousemove $((x + 100)) $((y + 100)) click 5
sleep 0.5
xdotool mousemove 0 0
sleep 0.5
import -window root "$shot"
"$pictool" shows "$shot" "$big" "$x" "$y" 60 160 600 400 || fail "the keys and the wheel did not scroll by 60 x 160"
echo "ok: Ctrl+0 shows the pixels exactly at ($x, $y) and scrolls"

# Whole again; the monochrome button has the focus; Save As writes every pixel.
xdotool key --clearmodifiers ctrl+0
xdotool key space
save_as "$work/big mono.bmp"
"$pictool" check "$big" "$work/big mono.bmp" || fail "Save As after an effect on the large picture is not exact"
echo "ok: an effect saved by Save As is exact on every pixel"

# A picture that fits: 1:1 in the formula's window,
# max(644 * 15 + 550, 5460) x (484 * 15 + 1600) twips = 681 x 591 pixels.
open_by_dialog "$small"
wait_for 30 size_is "$wid" 681x591 || fail "outer size $(outer_size "$wid") for 640 x 480, expected 681x591"
screenshot
read -r x y < <("$pictool" corner "$shot") || fail "no top-left corner of the 640 x 480 picture"
"$pictool" shows "$shot" "$small" "$x" "$y" 0 0 640 480 || fail "the 640 x 480 picture is not shown 1:1"
echo "ok: a 640 x 480 picture shows 1:1 in a 681x591 window"
xdotool windowactivate --sync "$wid"
xdotool key --clearmodifiers alt+F4
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit code $status with the large picture"

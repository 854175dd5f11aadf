#!/usr/bin/env bash
# The real program in a real window (run under scripts/with-xvfb, so there is
# a window manager and frames), driven by keyboard as a user would:
# - started with a file, it opens it and fits its window to it; the
#   monochrome button, reached by keyboard, applies; Save writes that file;
# - a file that cannot be opened is told in a message box, and changes
#   neither the remembered path nor the undo copy;
# - the About window is not transient for the program;
# - an Open during a vibration pass on a large picture shows the new file
#   exactly, its undo copy is the picture from before the pass, and Save As
#   writes both as they are;
# - the close box ends the program with exit code 0.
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
echo "ok: the file given at start opened, window fitted to 364x233"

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
wait_for 30 sh -c "[ \"\$(xwininfo -id $wid | awk '/Height:/ {print \$2}')\" -gt 4000 ]" \
  || fail "the large picture did not open"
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

#!/usr/bin/env bash
# The real program in a real window (run under scripts/with-xvfb, so there is
# a window manager and frames): its title and outer size after the first
# tick, Open through the real dialog by keyboard, the monochrome button,
# Save As by keyboard, the saved BMP against the engine, and the exit code
# after the close box.
# Usage: realwindow.sh PROGRAM PICTOOL
set -euo pipefail
program=$1
pictool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true' EXIT

fail() { echo "FAIL: $*"; exit 1; }
wait_for() { # wait_for SECONDS COMMAND...: until the command succeeds
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do ((SECONDS < deadline)) || return 1; sleep 0.1; done
}
main_window() { xdotool search --onlyvisible --name '^Lumivex$' 2>/dev/null | head -n 1; }
outer_size() { # width x height with the window manager's frame
  local w h l r t b
  eval "$(xwininfo -id "$1" | awk '/Width:/ {print "w=" $2} /Height:/ {print "h=" $2}')"
  read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  echo "$((w + l + r))x$((h + t + b))"
}
window_count() { xdotool search --onlyvisible --name '.' 2>/dev/null | wc -l; }
has_main_window() { [ -n "$(main_window)" ]; }
size_is() { [ "$(outer_size "$1")" = "$2" ]; }
more_windows_than() { [ "$(window_count)" -gt "$1" ]; }
dialog_active() { local a; a=$(xdotool getactivewindow 2>/dev/null) && [ -n "$a" ] && [ "$a" != "$wid" ]; }
# Waits for a file dialog to open and take the focus, then for its widgets
# to settle (a sanitizer build is slow).
wait_for_dialog() {
  wait_for 20 more_windows_than "$1" || fail "no $2 dialog"
  wait_for 20 dialog_active || fail "the $2 dialog has no focus"
  sleep "${LUMIVEX_DIALOG_SETTLE:-1}"
}

input="$work/input picture.bmp"
output="$work/saved result"
"$pictool" make "$input"

"$program" &
pid=$!
wait_for 20 has_main_window || fail "no main window"
wid=$(main_window)
[ "$(xdotool getwindowname "$wid")" = "Lumivex" ] || fail "title"
# The start picture: max(4860 + 550, 5460) x (3660 + 1600) twips = 364 x 351 pixels.
wait_for 5 size_is "$wid" 364x351 || fail "outer size $(outer_size "$wid"), expected 364x351"
echo "ok: title and outer size 364x351"

# Open by keyboard: Ctrl+O, the name typed into the dialog, Enter.
xdotool windowactivate --sync "$wid"
before=$(window_count)
xdotool key --clearmodifiers ctrl+o
wait_for_dialog "$before" open
xdotool type --delay 15 "$input"
xdotool key Return
# The window follows the 37 x 23 picture at the next tick: 364 x 233 pixels.
wait_for 20 size_is "$wid" 364x233 || fail "after Open the size is $(outer_size "$wid")"
echo "ok: opened through the dialog, window fitted to 364x233"

# The first toolbar button, monochrome, by the mouse: its image lies at
# (36, 32) of the client area, under the menu bar.
xdotool windowactivate --sync "$wid"
xdotool mousemove --window "$wid" 36 32 click 1
sleep 0.5
sleep 0.5

# Save As by keyboard: Ctrl+E starts on the opened file; replace the name.
before=$(window_count)
xdotool key --clearmodifiers ctrl+e
wait_for_dialog "$before" save
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 15 "$output"
xdotool key Return
wait_for 20 test -f "$output" || fail "nothing saved"
"$pictool" check "$input" "$output" || fail "saved picture"
echo "ok: saved BMP equals the engine's monochrome"

# The close box (the window manager's close) ends the program with 0.
xdotool windowactivate --sync "$wid"
xdotool key --clearmodifiers alt+F4
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit code $status"
echo "ok: exit code 0"
echo "1 passed, 0 failed"

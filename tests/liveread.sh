#!/usr/bin/env bash
# The real program in a real window while a large picture is read (run under
# scripts/with-xvfb, so there is a window manager and frames), for a file
# given on the command line and for one opened from the Open dialog:
# - the window answers every ping of the window manager throughout the read
#   (a ping unanswered for two seconds fails; the slowest answer is logged);
# - a click on the monochrome button during the read acts after it, on the
#   new picture: the picture shows grey, though no pixel of the file is;
# - the close box during the read ends the program with exit code 0 within
#   a second.
# The picture is a 17000 x 15000 JPEG, made here, near the largest the
# loader takes, with fine detail: its read takes two seconds or more on any
# machine this runs on, and the test checks that it was still going on when
# each of those checks ended.
# Usage: liveread.sh PROGRAM PICTOOL WMPING
set -euo pipefail
program=$1
pictool=$2
wmping=$3
# shellcheck source=../scripts/window.sh
. "$(dirname "$0")/../scripts/window.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true' EXIT

fail() { echo "FAIL: $*"; exit 1; }
big="$work/big photo.jpg"
"$pictool" vivid "$big" 17000 15000
# The window is pinged in short slices while the read goes on; a slice counts
# only when the read was still going on after it, and at least two must.
ping_slice_seconds=0.25
ping_slices_needed=2

size_is_not() { ! size_is "$1" "$2"; }
# A click on the monochrome button, the first of the toolbar, at its middle
# (31, 40) in the window, under the menu bar.
click_monochrome() {
  xdotool mousemove --window "$wid" 31 40 click 1
}
# pings_answered SIZE: the window answers every ping within the limit while
# the picture is read (the window keeps SIZE until it is taken in).
pings_answered() {
  local out slices=0
  while ((slices < ping_slices_needed)); do
    out=$("$wmping" "$wid" "$ping_slice_seconds") || fail "a ping went unanswered during the read: $out"
    size_is "$wid" "$1" || break
    slices=$((slices + 1))
    echo "  $out"
  done
  ((slices == ping_slices_needed)) || fail "the read ended before the window was pinged for long enough"
}
# still_reading SIZE: the picture is not taken in yet (the window keeps SIZE).
still_reading() { size_is "$wid" "$1" || fail "the read ended before the checks did (size $(outer_size "$wid"))"; }
# ends_at_once: alt+F4 (the window manager's close) ends the program with 0 within a second.
ends_at_once() {
  xdotool windowactivate --sync "$wid"
  local start; start=$(date +%s%N)
  xdotool key --clearmodifiers alt+F4
  local status=0
  wait "$pid" || status=$?
  local took=$((($(date +%s%N) - start) / 1000000))
  pid=
  [ "$status" -eq 0 ] || fail "exit code $status after the close box during the read"
  ((took < 1000)) || fail "the program ended $took ms after the close box"
  echo "  ended $took ms after the close box, exit code 0"
}
# the_picture_is_grey: the middle of the picture shows grey.
the_picture_is_grey() {
  local g x y w h
  g=$(outer_geometry "$wid")
  IFS='x+' read -r w h x y <<<"$g"
  xdotool mousemove 0 0
  import -window root "$work/shot.png"
  "$pictool" grey "$work/shot.png" $((x + w / 2)) $((y + h / 2 + 20)) >/dev/null
}

# Started with the large file: the window shows while it is read, answers,
# and a click then acts on the new picture once it is shown.
echo "started with a $(stat -c %s "$big")-byte 17000 x 15000 JPEG:"
"$program" "$big" &
pid=$!
wid=$(wait_for_main_window 20) || fail "no main window while the file given at start is read"
first=$(outer_size "$wid")
click_monochrome
pings_answered "$first"
still_reading "$first"
wait_for 60 size_is_not "$wid" "$first" || fail "the large picture did not open"
wait_for 20 frame_centred "$wid" || fail "the frame $(outer_geometry "$wid") is not centred on $(work_area) once read"
wait_for 60 the_picture_is_grey || fail "the click during the read did not act on the new picture"
echo "ok: started with a file, the window answered during the read and the click acted on the new picture"
xdotool windowactivate --sync "$wid"
xdotool key --clearmodifiers alt+F4
wait "$pid" || fail "exit code $? after the close box"
pid=

# Started with the large file, closed during the read.
"$program" "$big" &
pid=$!
wid=$(wait_for_main_window 20) || fail "no main window while the file given at start is read"
first=$(outer_size "$wid")
still_reading "$first"
ends_at_once
echo "ok: started with a file, the close box during the read ended the program at once"

# Opened from the dialog: the same, the window shown from the start.
open_by_dialog() {
  local before; before=$(window_count)
  xdotool windowactivate --sync "$wid"
  xdotool key --clearmodifiers ctrl+o
  wait_for 20 more_windows_than "$before" || fail "no open dialog"
  wait_for 20 active_window_is_not "$wid" || fail "the open dialog has no focus"
  xdotool type --delay 15 "$1"
  xdotool key Return
  wait_for 20 active_window_is "$wid" || fail "the open dialog stays"
}
"$program" &
pid=$!
wid=$(wait_for_main_window 20) || fail "no main window"
first=$(outer_size "$wid")
open_by_dialog "$big"
# The click is given once the dialog's own loop has surely ended and the
# read has begun, so that it comes after the chosen file in any order the
# events are delivered in (were the read over by then, the click would still
# act on the new picture).
sleep 1
click_monochrome
pings_answered "$first"
still_reading "$first"
wait_for 60 size_is_not "$wid" "$first" || fail "the large picture did not open from the dialog"
wait_for 60 the_picture_is_grey || fail "the click during the read from the dialog did not act on the new picture"
echo "ok: opened from the dialog, the window answered during the read and the click acted on the new picture"
shown=$(outer_size "$wid")
open_by_dialog "$big"
still_reading "$shown"
the_picture_is_grey || fail "the picture changed before the second read ended"
ends_at_once
echo "ok: opened from the dialog, the close box during the read ended the program at once"

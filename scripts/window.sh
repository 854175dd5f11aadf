# Helpers for the scripts that drive Lumivex's real window on a display with
# a window manager (scripts/with-xvfb). Source it; needs xdotool, xwininfo
# and xprop. Every wait is on a condition, polled, with a deadline.

# wait_for SECONDS COMMAND...: until COMMAND succeeds; fails at the deadline.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# The main window's id, if it is shown.
main_window() { xdotool search --onlyvisible --name '^Lumivex$' 2>/dev/null | head -n 1; }
has_main_window() { [ -n "$(main_window)" ]; }
# wait_for_main_window SECONDS: prints the main window's id once it is shown.
wait_for_main_window() { wait_for "$1" has_main_window && main_window; }

# outer_geometry ID: WIDTHxHEIGHT+X+Y of the window with its frame.
outer_geometry() {
  local x y w h left right top bottom
  eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X:/ {print "x=" $4}
                                   /Absolute upper-left Y:/ {print "y=" $4}
                                   /Width:/ {print "w=" $2} /Height:/ {print "h=" $2}')"
  read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  echo "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))"
}
# outer_size ID: WIDTHxHEIGHT of the window with its frame.
outer_size() { local g; g=$(outer_geometry "$1") && echo "${g%%+*}"; }
size_is() { [ "$(outer_size "$1")" = "$2" ]; }

# The work area: X Y WIDTH HEIGHT of the screen less panels.
work_area() { xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | awk '{print $1, $2, $3, $4}'; }
# frame_on_screen ID: whether the window's frame, title bar included, lies in the work area.
frame_on_screen() {
  local g w h x y ax ay aw ah
  g=$(outer_geometry "$1") || return 1
  IFS='x+' read -r w h x y <<<"$g"
  read -r ax ay aw ah < <(work_area)
  ((x >= ax && y >= ay && x + w <= ax + aw && y + h <= ay + ah))
}
# frame_centred ID: whether the frame lies in the middle of the work area, to a pixel.
frame_centred() {
  local g w h x y ax ay aw ah
  g=$(outer_geometry "$1") || return 1
  IFS='x+' read -r w h x y <<<"$g"
  read -r ax ay aw ah < <(work_area)
  local dx=$(((x - ax) - (ax + aw - x - w))) dy=$(((y - ay) - (ay + ah - y - h)))
  ((dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1))
}

# Shown top-level windows, and the active one.
window_count() { xdotool search --onlyvisible --name '.' 2>/dev/null | wc -l; }
more_windows_than() { [ "$(window_count)" -gt "$1" ]; }
window_count_is() { [ "$(window_count)" -eq "$1" ]; }
active_window_is_not() { local a; a=$(xdotool getactivewindow 2>/dev/null) && [ -n "$a" ] && [ "$a" != "$1" ]; }
active_window_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# Whether a window manager runs on the display.
window_manager_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# Shell functions of the scripts that drive the real program under a window
# manager (window_manager_test.sh, close_under_load.sh); sourced, with the
# program's process in app_pid and its main window's id in main.

app_running() { kill -0 "$app_pid" 2>/dev/null; }
app_ended() { ! app_running; }

# True while a drop-down menu is on screen.
menu_open() {
  local id
  for id in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DROPDOWN_MENU || continue
    xwininfo -id "$id" | grep -q IsViewable && return 0
  done
  return 1
}

# Sets left, top, width and height to the main window's inside on the screen;
# xwininfo gives its place under a reparenting window manager too.
main_geometry() {
  local info
  info=$(xwininfo -id "$main")
  left=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  top=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  width=$(sed -n 's/.*Width: *//p' <<<"$info")
  height=$(sed -n 's/.*Height: *//p' <<<"$info")
}

# click_main <x> <y>: a click at a point of the main window's inside.
click_main() {
  main_geometry
  xdotool mousemove --sync $((left + $1)) $((top + $2)) click 1
}

#!/usr/bin/env bash
# The real program under a window manager (openbox), driven as a user would:
# the model palette is stacked above the main window after the start and
# after a click into the view brings the main window back over another
# program's window, its place at the start (title bar included) covers none
# of the main window's bars, a close of the palette leaves it on the screen,
# and the process ends soon after the main window is closed, once through
# the window manager and once by File > Exit.
#
# Usage: window_manager_test.sh <lorindel executable>
# Runs on the X display in DISPLAY (the test runs it on a server of its own).
set -uo pipefail

program=${1:?usage: $0 <lorindel executable>}
# How long the program may take to end after its window is closed, and how
# long its start may take, on a quiet machine in seconds; every wait below is
# a guard against a hang, and ends as soon as what it waits for is there.
end_limit=${LORINDEL_END_LIMIT:-10}
start_limit=${LORINDEL_START_LIMIT:-90}
# The guards allow for a loaded machine of two cores (5 times) and for the
# sanitizers (LORINDEL_TEST_TIME_SCALE, set by the build).
guard_scale=$((5 * ${LORINDEL_TEST_TIME_SCALE:-1}))

for tool in openbox wmctrl xdotool xprop xwininfo xlogo xwd perl; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "FAIL: $tool is missing (scripts/setup.sh installs it)" >&2
    exit 1
  fi
done
if [ -z "${DISPLAY:-}" ]; then
  echo "FAIL: no X display" >&2
  exit 1
fi

work=$(mktemp -d)
wm_pid=""
app_pid=""
other_pid=""
failures=0

cleanup() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
  [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The program's settings and desktop files go into the work folder.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export LIBGL_ALWAYS_SOFTWARE=1
unset QT_QPA_PLATFORM
# shellcheck source=x11_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11_session.sh"

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# wait_for <seconds> <command...>: true once the command succeeds, false when
# it has not within the seconds given (times the guards' scale).
wait_for() {
  local limit=$(($1 * guard_scale))
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# Environment entries of the next start.
program_env=""


# The managed windows, bottom to top, as decimal ids.
stacking() {
  xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.*# //p' | tr ',' '\n' |
    while read -r id; do [ -n "$id" ] && printf '%d\n' "$id"; done
}

window_pid() { xprop -id "$1" _NET_WM_PID 2>/dev/null | sed -n 's/.* = //p'; }

# The program's main window: its own window whose title ends in " - Lorindel".
find_main() {
  local id
  for id in $(stacking); do
    [ "$(window_pid "$id")" = "$app_pid" ] || continue
    xprop -id "$id" _NET_WM_NAME | grep -q ' - Lorindel"$' && { echo "$id"; return 0; }
  done
  return 1
}

# The palette: the program's managed tool window, transient for the main window.
find_palette() {
  local id
  for id in $(stacking); do
    [ "$(window_pid "$id")" = "$app_pid" ] || continue
    xprop -id "$id" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_UTILITY || continue
    echo "$id"
    return 0
  done
  return 1
}

# The place of a window in the stacking list, 0 at the bottom.
stack_index() { stacking | grep -nx "$1" | cut -d: -f1; }

both_windows_managed() { main=$(find_main) && palette=$(find_palette); }

palette_above_main() {
  local p m
  p=$(stack_index "$palette")
  m=$(stack_index "$main")
  [ -n "$p" ] && [ -n "$m" ] && [ "$p" -gt "$m" ]
}

# A drop-down menu of the program is on the screen (menus are no managed windows).

main_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$main" ]; }

check_palette_above() {
  if ! wait_for 10 palette_above_main; then
    fail "$1: the palette is not above the main window (stacking: $(stacking | tr '\n' ' '), main $main, palette $palette)"
  fi
  if ! xprop -id "$palette" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$main")"; then
    fail "$1: the palette is not transient for the main window"
  fi
}

start_program() {
  env $program_env "$program" >"$work/program.log" 2>&1 &
  app_pid=$!
  if ! wait_for "$start_limit" both_windows_managed; then
    fail "the main window and the palette did not appear (log: $(tail -5 "$work/program.log"))"
    return 1
  fi
  # The program's start is over once the main window has the focus.
  wait_for 20 main_active || xdotool windowactivate "$main" 2>/dev/null
  return 0
}

# expect_end <how>: the program has ended within the limit after its window closed.
expect_end() {
  if wait_for "$end_limit" app_ended; then
    wait "$app_pid"
    local status=$?
    [ "$status" -eq 0 ] || fail "$1: the program ended with status $status"
  else
    fail "$1: the program still runs $((end_limit * guard_scale))s after its window closed (windows: $(wmctrl -l | tr '\n' ';'))"
    kill -KILL "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
  fi
  app_pid=""
}

# Sets bars to the height of the menu bar and the toolbars at the main
# window's top. The bars are drawn in greys; the view of a new document
# clears to its tinted background colour. In each column of the window's
# right half, where the bars have no controls, the first pixel that is no
# grey is the view's top; the row most columns agree on is taken.
bars_height() {
  xwd -id "$main" -silent >"$work/main.xwd" || return 1
  bars=$(perl -e '
    open(my $f, "<:raw", $ARGV[0]) or exit 1;
    local $/; my $d = <$f>;
    my @h = unpack("N25", $d);
    my ($size, $width, $height, $order, $line, $colors) = @h[0, 4, 5, 7, 12, 19];
    # A true-colour picture keeps a pixel in 4 bytes.
    exit 1 unless $width > 0 && $line == 4 * $width;
    my $pixels = $size + 12 * $colors;
    my %votes;
    for (my $x = int($width / 2); $x < $width; $x += 8) {
      for my $y (0 .. $height - 1) {
        my $v = unpack($order ? "N" : "V", substr($d, $pixels + $y * $line + 4 * $x, 4));
        my ($r, $g, $b) = (($v >> 16) & 255, ($v >> 8) & 255, $v & 255);
        next if $r == $g && $g == $b;
        $votes{$y}++;
        last;
      }
    }
    my @rows = sort { $votes{$b} <=> $votes{$a} || $a <=> $b } keys %votes;
    exit 1 unless @rows;
    print $rows[0];' "$work/main.xwd") && [ -n "$bars" ]
}

# The palette's place, its title bar and border included: it covers no bar.
check_palette_clear_of_bars() {
  local info extents l r t b px py pw ph
  main_geometry
  if ! wait_for 10 bars_height; then
    fail "$1: the toolbars' height could not be read from the main window's picture"
    return
  fi
  info=$(xwininfo -id "$palette")
  px=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  py=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  pw=$(sed -n 's/.*Width: *//p' <<<"$info")
  ph=$(sed -n 's/.*Height: *//p' <<<"$info")
  extents=$(xprop -id "$palette" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ' ')
  IFS=, read -r l r t b <<<"${extents:-0,0,0,0}"
  local x0=$((px - l)) y0=$((py - t)) x1=$((px + pw + r)) y1=$((py + ph + b))
  if [ "$x0" -lt $((left + width)) ] && [ "$x1" -gt "$left" ] &&
    [ "$y0" -lt $((top + bars)) ] && [ "$y1" -gt "$top" ]; then
    fail "$1: the palette (${x0},${y0} to ${x1},${y1}) covers the bars (${left},${top}, ${width} x ${bars})"
  fi
}

# window_frame <id>: sets x0, y0, x1, y1 to the window's place on the screen,
# its title bar and border included.
window_frame() {
  local info extents l r t b
  info=$(xwininfo -id "$1")
  x0=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y0=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  x1=$((x0 + $(sed -n 's/.*Width: *//p' <<<"$info")))
  y1=$((y0 + $(sed -n 's/.*Height: *//p' <<<"$info")))
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ' ')
  IFS=, read -r l r t b <<<"${extents:-0,0,0,0}"
  x0=$((x0 - l)) y0=$((y0 - t)) x1=$((x1 + r)) y1=$((y1 + b))
}

# The first window and the palette lie on the screen's work area, the
# palette inside the main window, and the palette has no caption for its
# narrow title bar to cut.
check_first_places() {
  local area ax ay aw ah mx0 my0 mx1 my1
  area=$(xprop -root _NET_WORKAREA | sed -n 's/.* = //p' | tr -d ' ')
  IFS=, read -r ax ay aw ah _ <<<"$area"
  window_frame "$main"
  mx0=$x0 my0=$y0 mx1=$x1 my1=$y1
  if [ "$mx0" -lt "$ax" ] || [ "$my0" -lt "$ay" ] || [ "$mx1" -gt $((ax + aw)) ] ||
    [ "$my1" -gt $((ay + ah)) ]; then
    fail "$1: the main window (${mx0},${my0} to ${mx1},${my1}) is not on the work area (${area})"
  fi
  window_frame "$palette"
  if [ "$x0" -lt "$mx0" ] || [ "$y0" -lt "$my0" ] || [ "$x1" -gt "$mx1" ] || [ "$y1" -gt "$my1" ]; then
    fail "$1: the palette (${x0},${y0} to ${x1},${y1}) runs out of the main window (${mx0},${my0} to ${mx1},${my1})"
  fi
  if xprop -id "$palette" _NET_WM_NAME WM_NAME | grep -q '"Lorindel"'; then
    fail "$1: the palette's title bar shows the program's name: $(xprop -id "$palette" WM_NAME)"
  fi
}

# The middle of the main window lies in the view, clear of the palette in its corner.
click_into_view() {
  main_geometry
  click_main $((width / 2)) $((height / 2))
}

# --- The window manager -------------------------------------------------------------

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
if ! wait_for 20 wmctrl -m >/dev/null 2>&1; then
  echo "FAIL: openbox did not start: $(cat "$work/openbox.log")" >&2
  exit 1
fi

# --- Closed through the window manager -----------------------------------------------

if start_program; then
  check_palette_above "after the start"
  check_palette_clear_of_bars "after the start"
  check_first_places "after the start"
  # A program reading a saved file or an export through a pipe that stops
  # early makes that write fail; it must not end this program (SIGPIPE, 13).
  sig_ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' "/proc/$app_pid/status")
  (((16#$sig_ignored >> 12) & 1)) || fail "the program does not ignore SIGPIPE (SigIgn $sig_ignored)"

  # Another program's window over the palette and part of the main window;
  # a click into the view brings both back to the front.
  main_geometry
  xlogo -geometry "$((width / 3))x$((height / 2))+$left+$top" &
  other_pid=$!
  other=""
  find_other() { other=$(xdotool search --onlyvisible --class xlogo 2>/dev/null | head -1) && [ -n "$other" ]; }
  if wait_for 20 find_other; then
    other=$(printf '%d' "$other")
    covered() { [ "$(stack_index "$other")" -gt "$(stack_index "$palette")" ]; }
    wait_for 10 covered || fail "the other window did not come over the palette"
    click_into_view
    wait_for 10 main_active || fail "the click did not activate the main window"
    check_palette_above "after a click into the view"
    [ "$(stack_index "$main")" -gt "$(stack_index "$other")" ] ||
      fail "the main window did not come to the front"
  else
    fail "the other window did not appear"
  fi
  kill "$other_pid" 2>/dev/null
  wait "$other_pid" 2>/dev/null
  other_pid=""

  # The palette's own close leaves it where it is. The window manager hands
  # the close on to the program, and does what it is asked in order: once it
  # has also turned the palette's "skip pager" state, which changes nothing
  # the program shows, the close is with the program. The program then
  # handles its events in order too: once it has opened its File menu on a
  # click that came after the close, it has handled the close.
  skips_pager() { xprop -id "$palette" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_PAGER; }
  skipped_before=$(skips_pager && echo yes)
  wmctrl -i -c "$palette"
  wmctrl -i -r "$palette" -b toggle,skip_pager
  turned() { [ "$(skips_pager && echo yes)" != "$skipped_before" ]; }
  wait_for 10 turned || fail "the window manager did not turn the palette's skip pager state"
  xdotool windowactivate --sync "$main" 2>/dev/null
  click_main 15 10
  wait_for 10 menu_open || fail "the File menu did not open after the palette's close"
  xdotool key Escape
  menu_closed() { ! menu_open; }
  wait_for 10 menu_closed || fail "the File menu did not close"
  # The server has done what the program asked before it opened the menu.
  xwininfo -id "$palette" | grep -q IsViewable && find_palette >/dev/null ||
    fail "the palette went away when closed on its own"
  app_running || fail "the program ended when the palette was closed"

  wmctrl -i -c "$main"
  expect_end "closed through the window manager"
fi

# --- File > Exit -------------------------------------------------------------------------

if start_program; then
  check_palette_above "after the second start"
  # The File menu is the first entry of the menu bar, at the window's top left;
  # Exit is its last entry.
  xdotool windowactivate --sync "$main" 2>/dev/null
  click_main 15 10
  wait_for 10 menu_open || fail "the File menu did not open"
  xdotool key Up Return
  expect_end "File > Exit"
fi

# --- At twice the scale ------------------------------------------------------------------

program_env="QT_SCALE_FACTOR=2"
if start_program; then
  check_palette_above "at twice the scale"
  check_first_places "at twice the scale"
  wmctrl -i -c "$main"
  expect_end "closed at twice the scale"
fi
program_env=""

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "PASS"

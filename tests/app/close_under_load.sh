#!/usr/bin/env bash
# The real program under a window manager (openbox), closed as a user closes
# it while a render job runs, each case as many times as asked; meant to run
# beside a load (e.g. stress-ng --cpu 8), where a slow machine shows the
# moments a close meets a job at a bad time. Prints one line a run and the
# counts at the end; every run must end as the user chose:
#   movie  the window manager's close of a modified document while the
#          finished movie is put into a pipe whose reader waits; the save
#          question must wait for its answer (nothing is saved on its own),
#          No leaves the document as it was, and the program ends.
#   image  File > Exit of a modified document during a 3000 x 3000 image;
#          Yes saves it, and the program ends.
#   preview the window manager's close of an unchanged document 0.1 to
#          0.3 s after Render Preview was asked for: the program ends.
#
# Usage: close_under_load.sh <lorindel executable> <document> <runs> [case...]
# Runs on the X display in DISPLAY (run_on_xvfb.sh gives it one).
set -uo pipefail

program=${1:?usage: $0 <lorindel executable> <document> <runs> [case...]}
document=${2:?usage: $0 <lorindel executable> <document> <runs> [case...]}
runs=${3:?usage: $0 <lorindel executable> <document> <runs> [case...]}
shift 3
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(movie image preview)
# Every wait is a guard against a hang, ended as soon as its event is there.
limit=${LORINDEL_CLOSE_LIMIT:-120}

for tool in openbox wmctrl xdotool xprop xwininfo; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is missing" >&2; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display" >&2; exit 1; }

scratch=$(mktemp -d)
wm_pid=""
app_pid=""
reader_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
  [ -n "$reader_pid" ] && kill "$reader_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

export LIBGL_ALWAYS_SOFTWARE=1
unset QT_QPA_PLATFORM
# shellcheck source=x11_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11_session.sh"

wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.05
  done
}


# The program's windows with the given title, as decimal ids.
windows_titled() {
  local id
  for id in $(wmctrl -l -p | awk -v pid="$app_pid" '$3 == pid {print $1}'); do
    [ "$(xprop -id "$id" _NET_WM_NAME 2>/dev/null | sed -n 's/^[^"]*"\(.*\)"$/\1/p')" = "$1" ] &&
      printf '%d\n' "$id"
  done
}
find_main() { main=$(windows_titled "doc.lrdl - Lorindel" | head -1) && [ -n "$main" ]; }
# A message box: its caption is the program's name.
find_box() { box=$(windows_titled "Lorindel" | head -1) && [ -n "$box" ]; }
find_titled() { found=$(windows_titled "$1" | head -1) && [ -n "$found" ]; }
# open_menu <n>: the n-th menu of the bar (0 File, 1 View, 2 Edit, 3 Render).
open_menu() {
  xdotool windowactivate --sync "$main" 2>/dev/null
  click_main 15 10
  wait_for 20 menu_open || return 1
  local i
  for ((i = 0; i < $1; i++)); do xdotool key Right; done
  return 0
}
# Sends keys to the window with the title once it is up; false when it is not.
keys_to() {
  local title=$1
  shift
  wait_for "$limit" find_titled "$title" || return 1
  xdotool windowactivate --sync "$found" 2>/dev/null
  xdotool key "$@"
}

start_program() {
  run=$1
  mkdir -p "$run/home" "$run/runtime"
  chmod 700 "$run/runtime"
  cp "$document" "$run/doc.lrdl"
  env HOME="$run/home" XDG_CONFIG_HOME="$run/home/config" XDG_DATA_HOME="$run/home/data" \
    XDG_CACHE_HOME="$run/home/cache" XDG_RUNTIME_DIR="$run/runtime" \
    "$program" "$run/doc.lrdl" >"$run/program.log" 2>&1 &
  app_pid=$!
  wait_for "$limit" find_main || return 1
  xdotool windowactivate --sync "$main" 2>/dev/null
  return 0
}

# The document changed as a user changes it: Edit > Set Scene Parameter, OK.
modify_document() {
  open_menu 2 || return 1
  xdotool key Down Return
  keys_to "Set Scene Parameter" Return || return 1
  wait_for "$limit" bash -c "! wmctrl -l | grep -q 'Set Scene Parameter'"
}

# How the run ended: "exited <status>" or "still running" (then killed).
end_of_run() {
  if wait_for "$limit" app_ended; then
    wait "$app_pid"
    ended="exited $?"
  else
    ended="still running ($(wmctrl -l -p | awk -v pid="$app_pid" '$3 == pid' | cut -c 24- | tr '\n' ';'))"
    kill -KILL "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
  fi
  app_pid=""
}

# Bytes wait in the pipe: the finished movie is being put into it.
pipe_filled() {
  python3 -c '
import fcntl, os, struct, sys, termios
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)
n = struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]
sys.exit(0 if n > 0 else 1)' "$1"
}

mtime() { stat -c %Y.%y "$1" 2>/dev/null; }

# --- The cases -------------------------------------------------------------------------

run_movie() {
  local run=$1 before outcome
  start_program "$run" || { echo "no start"; return; }
  before=$(mtime "$run/doc.lrdl")
  modify_document || { echo "not modified"; end_of_run; return; }
  # The movie's file is a pipe; its reader takes nothing until told.
  mkfifo "$run/doc.swf"
  (exec 3<"$run/doc.swf"; until [ -e "$run/read" ]; do sleep 0.1; done; cat <&3 >/dev/null) \
    </dev/null >/dev/null 2>&1 &
  reader_pid=$!
  # However the run ends, the reader goes with it.
  trap 'kill "$reader_pid" 2>/dev/null' RETURN
  open_menu 3 || { echo "no menu"; end_of_run; return; }
  xdotool key Down Down Return
  keys_to "Export SWF Setting Dialog" Return || { echo "no movie dialog"; end_of_run; return; }
  wait_for "$limit" bash -c "! wmctrl -l | grep -q 'Export SWF Setting Dialog'" || { echo "the movie dialog stays"; end_of_run; return; }
  # The movie's end is being put into the pipe once the progress window
  # says so; its text is not read here: the frames take a second or two.
  wait_for "$limit" pipe_filled "$run/doc.swf" || { echo "the movie did not reach its pipe"; touch "$run/read"; end_of_run; return; }
  wmctrl -i -c "$main"
  if ! wait_for "$limit" find_box; then
    touch "$run/read"
    outcome="no question"
  else
    # Nobody answers for 6 s: nothing may be saved meanwhile.
    sleep 6
    if [ "$(mtime "$run/doc.lrdl")" != "$before" ]; then
      outcome="SAVED UNASKED"
    elif ! app_running; then
      outcome="ended unasked"
    else
      xdotool windowactivate --sync "$box" 2>/dev/null
      xdotool key n
      touch "$run/read"
      outcome="asked"
    fi
  fi
  touch "$run/read"
  end_of_run
  [ "$(mtime "$run/doc.lrdl")" = "$before" ] || outcome="$outcome, saved"
  echo "$outcome, $ended"
  kill "$reader_pid" 2>/dev/null
  wait "$reader_pid" 2>/dev/null
  reader_pid=""
}

run_image() {
  local run=$1 delay=$2 before outcome
  start_program "$run" || { echo "no start"; return; }
  modify_document || { echo "not modified"; end_of_run; return; }
  before=$(mtime "$run/doc.lrdl")
  open_menu 3 || { echo "no menu"; end_of_run; return; }
  xdotool key Down Down Down Return
  keys_to "Render Jpeg Setting" ctrl+a 3 0 0 0 Tab ctrl+a 3 0 0 0 Return || { echo "no image dialog"; end_of_run; return; }
  keys_to "Save As" Return || { echo "no chooser"; end_of_run; return; }
  # The job runs once the chooser has gone.
  wait_for "$limit" bash -c "! wmctrl -l | grep -q 'Save As'" || { echo "the chooser stays"; end_of_run; return; }
  sleep "$delay"
  open_menu 0 || { echo "no File menu"; end_of_run; return; }
  xdotool key Up Return
  if ! wait_for "$limit" find_box; then
    outcome="no question"
  else
    xdotool windowactivate --sync "$box" 2>/dev/null
    xdotool key Return
    outcome="asked"
  fi
  end_of_run
  [ "$(mtime "$run/doc.lrdl")" != "$before" ] && outcome="$outcome, saved" || outcome="$outcome, NOT SAVED"
  # The close ends the job before its image is in place, or after.
  [ -e "$run/doc.jpg" ] && outcome="$outcome, image written" || outcome="$outcome, no image"
  echo "$outcome, $ended"
}

run_preview() {
  local run=$1 delay=$2
  start_program "$run" || { echo "no start"; return; }
  main_geometry
  click_main $((width / 2)) $((height * 3 / 4))
  xdotool key v
  sleep "$delay"
  wmctrl -i -c "$main"
  local met=""
  # A result window shown after the close means the close was not taken.
  wait_for 30 bash -c "! kill -0 $app_pid 2>/dev/null || wmctrl -l | grep -q 'Render 2D Vector'"
  if app_running && wmctrl -l | grep -q 'Render 2D Vector'; then
    met="RESULT WINDOW SHOWN, "
    keys_to "Render 2D Vector" Return
  fi
  end_of_run
  echo "${met}$ended"
}

openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
wm_pid=$!
wait_for 20 wmctrl -m >/dev/null 2>&1 || { echo "FAIL: openbox did not start" >&2; exit 1; }

declare -A counts
for which in "${cases[@]}"; do
  for ((i = 1; i <= runs; i++)); do
    run="$scratch/$which-$i"
    mkdir -p "$run"
    case $which in
      movie) line=$(run_movie "$run") ;;
      image) line=$(run_image "$run" "$(awk -v s="$i" 'BEGIN { srand(s); printf "%.2f", rand() * 4 }')") ;;
      preview) line=$(run_preview "$run" "$(awk -v s="$i" 'BEGIN { srand(s); printf "%.2f", 0.1 + rand() * 0.2 }')") ;;
    esac
    echo "$which $i: $line"
    counts["$which: $line"]=$((${counts["$which: $line"]:-0} + 1))
    rm -rf "$run"
  done
done
echo "--- counts"
for key in "${!counts[@]}"; do echo "${counts[$key]} x $key"; done | sort -t: -k1,1

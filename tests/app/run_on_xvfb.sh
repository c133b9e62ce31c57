#!/usr/bin/env bash
# Runs a command on an X server of its own and gives the command's status.
#
# Usage: run_on_xvfb.sh <width>x<height>x<depth> <command...>
#
# Xvfb picks a free display itself and names it once it accepts clients
# (-displayfd), so tests started at the same moment, by this build or by
# another on the same machine, never race for a display number, and the
# command starts as soon as the server is ready, however long that takes.
set -uo pipefail

screen=${1:?usage: $0 <width>x<height>x<depth> <command...>}
shift

work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# A test stopped by its time limit takes its server with it.
trap 'exit 143' TERM INT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" 2>"$work/server.log" &
server_pid=$!
# The read ends when the server writes its display number, or with nothing
# when it ends before that.
display=""
read -r display <"$work/display"
if [ -z "$display" ]; then
  echo "FAIL: Xvfb did not start: $(cat "$work/server.log")" >&2
  exit 1
fi

DISPLAY=":$display" "$@"

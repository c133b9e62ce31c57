#!/usr/bin/env bash
# Sets up, builds and runs every test: the sanitizer build of the libraries,
# the application and all their tests (the application's under Xvfb, so a
# use after free in the program fails here), the platform, model, render and SWF
# tests and the application's thread tests under the thread sanitizer with the
# fuzz harnesses for a bounded time beside them, then the normal build with all
# tests again.
#
# Each stage's build runs, at the lowest priority, while the stage before it
# tests: the tests take what the cores they leave idle, and the build waits
# when they need them. A build's output is shown when it fails.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh

jobs=$(nproc)
logs=$(mktemp -d)
declare -A started
# A build left running when the run fails ends with it.
trap 'for p in "${started[@]}"; do kill -- "-$p" 2>/dev/null || true; done; rm -rf "$logs"' EXIT

# background <name> <command...>: starts a build beside the tests, in a
# process group of its own.
background() {
  local name=$1
  shift
  setsid nice -n 19 "$@" >"$logs/$name.log" 2>&1 &
  started[$name]=$!
}
# finish <name>: waits for it; a failure shows its log and ends the run.
finish() {
  if ! wait "${started[$1]}"; then
    echo "== $1 failed =="
    cat "$logs/$1.log"
    exit 1
  fi
}

build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}
stage() { echo "== $1 ($(date +%T), $((SECONDS / 60)) min $((SECONDS % 60)) s in) =="; }

stage "Sanitizer build (address, undefined behaviour)"
build asan
background tsan-build env JOBS="$jobs" scripts/tsan.sh build
# Leaks are checked too, except in the application's tests (see tests/app).
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --preset asan -j "$jobs"

stage "Thread sanitizer"
finish tsan-build
background fuzz-build bash -c "set -euo pipefail; $(declare -f build); jobs=$jobs; build fuzz"
setsid env JOBS="$jobs" scripts/tsan.sh test &
started[tsan]=$!
# The harnesses run for a fixed time each, one core each, beside the thread
# sanitizer's tests, while the normal build goes on.
finish fuzz-build
background default-build bash -c "set -euo pipefail; $(declare -f build); jobs=$jobs; build default"
setsid ctest --preset fuzz -j "$jobs" >"$logs/fuzz.log" 2>&1 &
started[fuzz]=$!
if ! wait "${started[tsan]}"; then
  echo "== Thread sanitizer failed =="
  exit 1
fi
finish fuzz
cat "$logs/fuzz.log"

stage "The normal build's tests"
finish default-build
ctest --preset default -j "$jobs"
stage "All passed"

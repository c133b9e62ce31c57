#!/usr/bin/env bash
# Sets up, builds and runs every test: the sanitizer build of the libraries,
# the application and all their tests (the application's under Xvfb, so a
# use after free in the program fails here), the platform, model, render and SWF
# tests and the application's thread tests under the thread sanitizer, the fuzz
# harnesses for a bounded time,
# then the normal build with all tests again.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh

jobs=$(nproc)

echo "== Sanitizer build (address, undefined behaviour) =="
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
# Leaks are checked too, except in the application's tests (see tests/app).
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --preset asan -j "$jobs"

echo "== Thread sanitizer =="
JOBS=$jobs scripts/tsan.sh

echo "== Fuzz harnesses =="
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"

echo "== Normal build and all tests =="
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

#!/usr/bin/env bash
# Sets up, builds and runs every test: the sanitizer build of the libraries
# and their tests, the fuzz harnesses for a bounded time, then the normal
# build with the application's tests under Xvfb.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh

jobs=$(nproc)

echo "== Sanitizer build (address, undefined behaviour) =="
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --preset asan -j "$jobs"

echo "== Fuzz harnesses =="
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"

echo "== Normal build and all tests =="
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

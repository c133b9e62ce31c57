#!/usr/bin/env bash
# Sets up, builds and starts Lorindel. Any arguments are passed to the program
# (for instance a document file to open).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
exec build/default/app/lorindel "$@"

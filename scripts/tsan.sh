#!/usr/bin/env bash
# Runs the platform, model, render and SWF tests under ThreadSanitizer, and
# the application's tests that run its threads (the render worker, the
# image export's painting thread, the movie export's thread), under Xvfb.
#   scripts/tsan.sh [all|build|test]   (build: oneTBB and the tsan preset only;
#                                       test: runs what build left)
#
# The installed oneTBB is not instrumented: ThreadSanitizer would not see
# the synchronisation inside its scheduler and would take every task handed
# from one thread to another for a race. So oneTBB is built here from
# Debian's source package of the installed version, with TBB_SANITIZE=thread,
# once for that version into the user's cache (~/.cache/lorindel, shared by
# every clone), and build/tsan-tbb points there; the tsan preset links the
# tests against that build. A build/tsan-tbb that is a folder of its own is
# used as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}
mode=${1:-all}
case $mode in all | build | test) ;; *) echo "usage: $0 [all|build|test]" >&2; exit 2 ;; esac

if [ "$mode" != test ]; then
version=$(dpkg-query -W -f='${Version}' libtbb-dev)
if [ -d "$root/build/tsan-tbb" ] && [ ! -L "$root/build/tsan-tbb" ]; then
  tbb=$root/build/tsan-tbb
else
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/lorindel
  tbb=$cache/onetbb-tsan-${version//[^A-Za-z0-9.+-]/_}
  mkdir -p "$cache" "$root/build"
  ln -sfn "$tbb" "$root/build/tsan-tbb"
  # Two runs at once build it once: the second waits here for the first.
  exec 9>"$cache/onetbb-tsan.lock"
  flock 9
fi

# apt with lists of Debian's source packages of its own, beside each binary
# archive the machine uses: the machine's apt set-up stays as it is.
apt_src() {
  apt-get -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$tbb/apt/sources.list.d" \
    -o Dir::State::Lists="$tbb/apt/lists" -o Dir::Cache="$tbb/apt/cache" "$@"
}
source_lists() {
  mkdir -p "$tbb/apt/sources.list.d" "$tbb/apt/lists/partial" "$tbb/apt/cache/archives/partial"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$tbb/apt/sources.list.d/debian-src.sources"
  fi
  if [ -f /etc/apt/sources.list ]; then
    { grep '^deb ' /etc/apt/sources.list || true; } | sed 's/^deb /deb-src /' >"$tbb/apt/sources.list.d/debian-src.list"
  fi
  apt_src update -q
}

# Without oneTBB's own allocator: libtbb then takes its memory from malloc,
# which the sanitizer follows; memory that the allocator hands from one
# thread to another it would take for a race. (An earlier build with the
# allocator is built again.)
if [ ! -f "$tbb/install/lib/cmake/TBB/TBBConfig.cmake" ] || [ -e "$tbb/install/lib/libtbbmalloc.so.2" ]; then
  echo "== oneTBB from its source package, instrumented for ThreadSanitizer =="
  rm -rf "$tbb"
  source_lists
  mkdir -p "$tbb/download"
  # The installed version's source, or the one Debian has now when that is gone.
  (cd "$tbb/download" && { apt_src source -q --download-only "onetbb=$version" || apt_src source -q --download-only onetbb; })
  dpkg-source -x "$tbb"/download/onetbb_*.dsc "$tbb/src" >/dev/null
  cmake -S "$tbb/src" -B "$tbb/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTBB_SANITIZE=thread \
    -DTBB_TEST=OFF -DTBB_EXAMPLES=OFF -DTBB_STRICT=OFF -DTBBMALLOC_BUILD=OFF -DCMAKE_INSTALL_PREFIX="$tbb/install" >/dev/null
  # Its sources warn about every fence that the sanitizer cannot model; the
  # log is shown only when the build fails.
  cmake --build "$tbb/build" -j "$jobs" >"$tbb/build.log" 2>&1 || { tail -n 60 "$tbb/build.log"; exit 1; }
  cmake --install "$tbb/build" >/dev/null
  rm -rf "$tbb/build" "$tbb/src" "$tbb/download" "$tbb/apt"
fi
exec 9>&-

echo "== Thread sanitizer build of the library tests and the application's thread tests =="
cmake --preset tsan >/dev/null
# The application's other tests start no threads and are left out of the
# build (tests/app/CMakeLists.txt).
cmake --build --preset tsan -j "$jobs"
fi
[ "$mode" = build ] && exit 0

# The library tests' binaries run as a few shards each, one process a shard
# (tests/CMakeLists.txt), and the application's tests of its threads each on
# an X server of its own, all in one ctest run, so that ctest fills the cores
# with both. Any report fails the run. Qt and Mesa are not instrumented: the
# application tests' environment (suppressions, Mesa without threads) is set
# in tests/app/CMakeLists.txt.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
echo "== The library tests and the application's thread tests =="
ctest --preset tsan -L threads -j "$jobs"

#!/usr/bin/env bash
# Builds quelt and its plotter launcher (nothing else: no tests, and compiler warnings do not
# stop the build) in a build folder of their own, then starts quelt in the current folder with
# the launcher found first on PATH. Installs only what these need: the compiler and CMake, and
# gnuplot when it is missing (the windowed one when there is a display).
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$repo/scripts/deps.sh"
need_packages cmake g++ make
if ! command -v gnuplot >/dev/null 2>&1; then
  if [ -n "${DISPLAY:-}" ]; then
    # x11-utils lets the launcher check that a window can open on the display.
    need_packages gnuplot x11-utils
  else
    need_packages gnuplot-nox
  fi
fi
build="$repo/build-run"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELT_TESTS=OFF -DQUELT_BENCH=OFF \
  -DQUELT_WERROR=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target quelt wgnuplot >/dev/null
PATH="$build/bin:$PATH" exec "$build/bin/quelt"

#!/usr/bin/env bash
# Builds quelt and its plotter launcher (nothing else: no tests, and compiler warnings do not
# stop the build) in a build folder of their own, then starts quelt in the current folder with
# the launcher found first on PATH. Installs only what these need: the compiler and CMake, and
# gnuplot when it is missing (the windowed one when there is a display).
#
# It says what it does in one line on standard error (standard output is the program's); the
# tools' own output is kept and shown only when a step fails.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$repo/scripts/deps.sh"
DEPS_SAYING="run.sh: instalando los paquetes que faltan:"
DEPS_FAILED="run.sh: no se pudieron instalar"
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
echo "run.sh: compilando quelt en $build" >&2
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! {
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELT_TESTS=OFF -DQUELT_BENCH=OFF \
    -DQUELT_WERROR=OFF &&
    cmake --build "$build" -j "$(nproc)" --target quelt wgnuplot
} >"$log" 2>&1; then
  cat "$log" >&2
  echo "run.sh: no se pudo compilar quelt" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
PATH="$build/bin:$PATH" exec "$build/bin/quelt"

#!/usr/bin/env bash
# Builds quelt and starts it in the current folder, with the plotter launcher found first on PATH.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$repo/scripts/deps.sh"
plotter=gnuplot-nox
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && plotter=gnuplot
command -v gnuplot >/dev/null 2>&1 || need_packages "$plotter"
need_packages cmake g++ make libgtest-dev libbenchmark-dev
cmake -S "$repo" -B "$repo/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$repo/build" -j "$(nproc)" --target quelt wgnuplot >/dev/null
PATH="$repo/build/bin:$PATH" exec "$repo/build/bin/quelt"

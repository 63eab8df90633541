#!/usr/bin/env bash
# The long-sweep benchmark: builds the program, its naive peer and the floor in a release build
# (the folder in BUILD, build-release by default) and runs them in turn, RUNS times each (5).
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD:-$repo/build-release}"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUELT_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target sweep_bench >/dev/null
exec "$build/bin/sweep_bench" "${RUNS:-5}"

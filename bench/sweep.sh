#!/usr/bin/env bash
# The long-sweep benchmark: builds the program, its naive peer and the floor in a release build
# (the folder in BUILD, build-release by default) and runs them in turn, RUNS times each (5);
# then the same sweep on 1, 2 and all cores.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD:-$repo/build-release}"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUELT_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target sweep_bench cores_bench >/dev/null
status=0
"$build/bin/sweep_bench" "${RUNS:-5}" || status=1
echo
"$build/bin/cores_bench" "${RUNS:-5}" || status=1
exit "$status"

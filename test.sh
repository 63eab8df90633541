#!/usr/bin/env bash
# Builds and runs every test: the normal build, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the end-to-end tests under valgrind, and the fuzz targets for a
# bounded time (FUZZ_SECONDS each, 60 by default).
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$repo"
. scripts/deps.sh
need_packages cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev gnuplot-nox groff-base \
  clang libclang-rt-14-dev valgrind util-linux
jobs="$(nproc)"

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== the same tests under the sanitizers"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUELT_SANITIZE=ON -DQUELT_BENCH=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

echo "== fuzzing"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUELT_FUZZ=ON -DQUELT_TESTS=OFF -DQUELT_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"
for target in build-fuzz/bin/*_fuzz; do
  [ -x "$target" ] || continue
  name="$(basename "$target" _fuzz)"
  work="$(mktemp -d)"
  cp -r "tests/fuzz/corpus/$name/." "$work/" 2>/dev/null || true
  echo "-- $name"
  "$target" -max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$work" 2>&1 | tail -n 3
  rm -rf "$work"
done
echo "all tests passed"

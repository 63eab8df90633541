#!/usr/bin/env bash
# Builds and runs every test: the normal build, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the end-to-end tests under valgrind, and the fuzz targets for a
# bounded time (FUZZ_SECONDS each, 60 by default).
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$repo"
. scripts/deps.sh
need_packages cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev gnuplot-nox groff-base \
  clang libclang-rt-dev valgrind util-linux g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64
jobs="$(nproc)"

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== the same tests under the sanitizers"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUELT_SANITIZE=ON -DQUELT_BENCH=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

echo "== the threads of the long sweep under ThreadSanitizer"
# The pool's own tests, and the real program's faults on 1, 2 and all cores. A trap's report
# is written from inside the floating-point signal handler, on the thread that faulted (it is
# synchronous): the sanitizer's warning about calls that are unsafe in an asynchronous signal
# does not apply to it and is turned off.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELT_SANITIZE_THREAD=ON -DQUELT_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target quelt sweep_ahead_test cores_test
TSAN_OPTIONS="report_signal_unsafe=0 halt_on_error=1" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R '^(SweepAhead\.|Cores\.Faults)'

echo "== the end-to-end tests under valgrind's memcheck"
# Every run of the real program goes through valgrind; any error it finds changes the exit
# status or adds to standard error, which the tests compare. Valgrind does not deliver
# floating-point traps, so the test of the arithmetic faults (which need them) is left out.
QUELT_RUN_PREFIX="valgrind -q --error-exitcode=99" \
  ctest --test-dir build --output-on-failure -j "$jobs" -R '^(Program|Faults)\.' \
  -E '^Program\.ArithmeticFaultsKeepTheRowsBeforeThem$'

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

echo "== the Windows programs; the end-to-end tests on the 64-bit one under Wine"
cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUELT_TESTS=OFF -DQUELT_BENCH=OFF >/dev/null
cmake --build build-win64 -j "$jobs"
# One Wine prefix for the whole run: its first start takes seconds, later ones do not.
wine_home="$(mktemp -d)"
export WINEPREFIX="$wine_home/prefix" WINEDEBUG=-all
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$wine_home"' EXIT
wine cmd /c exit >/dev/null 2>&1
# The test executables of the normal build run the Windows program; the runs on a
# pseudo-terminal skip themselves under Wine.
QUELT_RUN_PREFIX=wine QUELT_PROGRAM="$repo/build-win64/bin/quelt.exe" QUELT_BIN="$repo/build/bin" \
  QUELT_SOURCE="$repo" ./build/bin/program_test
cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUELT_TESTS=OFF -DQUELT_BENCH=OFF >/dev/null
cmake --build build-win32 -j "$jobs"
echo "all tests passed"

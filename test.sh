#!/usr/bin/env bash
# Builds and runs the project's tests, one stage at a time. With no argument every stage runs,
# in the order of the table below (this is what CI runs); `./test.sh STAGE...` runs the stages
# named, in the order given; `./test.sh --list` lists the stages. Each stage installs the Debian
# packages it needs when they are missing, and says which it installs. Every build here treats
# warnings as errors. FUZZ_SECONDS sets the fuzz targets' time (60 s each by default).
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$repo"
. scripts/deps.sh
# QUELT_JOBS caps the parallel builds and tests (on a machine shared with other work).
jobs="${QUELT_JOBS:-$(nproc)}"

# The table of stages: name, packages, what it runs. Packages are installed once per stage,
# before it runs.
stage_names=(build sanitize tsan valgrind flags arm64 fuzz windows)
declare -A stage_about=(
  [build]="the normal build: unit and end-to-end tests, the launcher with both gnuplots"
  [sanitize]="the same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  [tsan]="the threads of the long sweep under ThreadSanitizer"
  [valgrind]="the end-to-end tests of the normal build under valgrind's memcheck"
  [flags]="the build that finds arithmetic faults from the exception flags, as where nothing traps"
  [arm64]="Linux on 64-bit ARM: the cross build, its tests under qemu-aarch64"
  [fuzz]="the fuzz targets, FUZZ_SECONDS each"
  [windows]="the 64-bit and 32-bit Windows programs, the end-to-end tests on each under Wine"
)
base_packages="cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev gnuplot-nox groff-base util-linux"
# The launcher's tests run with gnuplot-nox and again with Debian's windowed gnuplot, unpacked
# beside the build (installing it would replace gnuplot-nox), its windows on Xvfb.
window_packages="libwxgtk3.2-1 libwxbase3.2-1 xvfb x11-utils xdotool"
declare -A stage_packages=(
  [build]="$base_packages $window_packages"
  [sanitize]="$base_packages $window_packages libclang-rt-dev"
  [tsan]="$base_packages"
  [valgrind]="$base_packages $window_packages valgrind"
  [flags]="$base_packages $window_packages"
  [arm64]="$base_packages $window_packages qemu-user g++-aarch64-linux-gnu googletest"
  [fuzz]="$base_packages clang libclang-rt-dev"
  [windows]="$base_packages $window_packages g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64 wine32:i386"
)

windowed_gnuplot() {
  if [ -z "${QUELT_WINDOWED_GNUPLOT:-}" ]; then
    QUELT_WINDOWED_GNUPLOT="$(scripts/windowed-gnuplot.sh build/windowed-gnuplot)"
    export QUELT_WINDOWED_GNUPLOT
  fi
}

# The normal build, shared by the stages that run its test executables.
normal_build() {
  [ -n "${normal_built:-}" ] && return 0
  windowed_gnuplot
  cmake -S . -B build -DQUELT_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$jobs"
  normal_built=1
}

stage_build() {
  scripts/include_graph.sh
  normal_build
  ctest --test-dir build --output-on-failure -j "$jobs"
}

stage_sanitize() {
  windowed_gnuplot
  cmake -S . -B build-sanitize -DQUELT_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DQUELT_SANITIZE=ON -DQUELT_BENCH=OFF >/dev/null
  cmake --build build-sanitize -j "$jobs"
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
}

stage_tsan() {
  # The pool's own tests, and the real program's faults on 1, 2 and all cores. A trap's report
  # is written from inside the floating-point signal handler, on the thread that faulted (it is
  # synchronous): the sanitizer's warning about calls that are unsafe in an asynchronous signal
  # does not apply to it and is turned off.
  cmake -S . -B build-tsan -DQUELT_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELT_SANITIZE_THREAD=ON -DQUELT_BENCH=OFF >/dev/null
  cmake --build build-tsan -j "$jobs" --target quelt sweep_ahead_test cores_test
  TSAN_OPTIONS="report_signal_unsafe=0 halt_on_error=1" \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R '^(SweepAhead\.|Cores\.Faults)'
}

stage_valgrind() {
  # Every run of the real program goes through valgrind; any error it finds changes the exit
  # status or adds to standard error, which the tests compare. Valgrind does not deliver
  # floating-point traps, so the test of the arithmetic faults (which need them) is left out.
  normal_build
  QUELT_RUN_PREFIX="valgrind -q --error-exitcode=99" \
    ctest --test-dir build --output-on-failure -j "$jobs" -R '^(Program|Faults)\.' \
    -E '^Program\.ArithmeticFaultsKeepTheRowsBeforeThem$'
}

stage_flags() {
  windowed_gnuplot
  cmake -S . -B build-flags -DQUELT_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELT_FP_FLAGS=ON -DQUELT_BENCH=OFF >/dev/null
  cmake --build build-flags -j "$jobs"
  ctest --test-dir build-flags --output-on-failure -j "$jobs"
}

stage_arm64() {
  # Every program a test starts (the program, the helper) runs through the emulator too.
  windowed_gnuplot
  cmake -S . -B build-arm64 -DQUELT_WERROR=ON -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELT_BENCH=OFF >/dev/null
  cmake --build build-arm64 -j "$jobs"
  ctest --test-dir build-arm64 --output-on-failure -j "$jobs"
}

stage_fuzz() {
  cmake -S . -B build-fuzz -DQUELT_WERROR=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUELT_FUZZ=ON -DQUELT_TESTS=OFF -DQUELT_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs"
  for target in build-fuzz/bin/*_fuzz; do
    [ -x "$target" ] || continue
    local name work
    name="$(basename "$target" _fuzz)"
    work="$(mktemp -d)"
    cp -r "tests/fuzz/corpus/$name/." "$work/" 2>/dev/null || true
    echo "-- $name"
    "$target" -max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$work" 2>&1 | tail -n 3
    rm -rf "$work"
  done
}

stage_windows() {
  # Release, as the README builds them; the normal build's test executables run them.
  normal_build
  local target
  for target in x86_64:win64 i686:win32; do
    cmake -S . -B "build-${target#*:}" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-${target%:*}.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DQUELT_WERROR=ON -DQUELT_TESTS=OFF -DQUELT_BENCH=OFF >/dev/null
    cmake --build "build-${target#*:}" -j "$jobs"
  done
  # One Wine prefix for the whole run, and one wineserver that stays until the end: a server
  # started by a test's run would hold that run's output open until it ended, seconds later.
  wine_home="$(mktemp -d)"
  export WINEPREFIX="$wine_home/prefix" WINEDEBUG=-all
  trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$wine_home"' EXIT
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit >/dev/null 2>&1
  # The runs on a pseudo-terminal skip themselves under Wine, but for the one of the console's
  # characters. The 64-bit program starts through Wine's 64-bit loader: `wine` would start it
  # through the 32-bit one, which now and then fails to.
  echo "-- the 64-bit program"
  QUELT_RUN_PREFIX=/usr/lib/wine/wine64 QUELT_PROGRAM="$repo/build-win64/bin/quelt.exe" \
    QUELT_BIN="$repo/build/bin" QUELT_SOURCE="$repo" ./build/bin/program_test
  echo "-- the 32-bit program"
  QUELT_RUN_PREFIX=wine QUELT_PROGRAM="$repo/build-win32/bin/quelt.exe" \
    QUELT_BIN="$repo/build/bin" QUELT_SOURCE="$repo" ./build/bin/program_test
}

usage() {
  echo "usage: ./test.sh [--list | STAGE...]" >&2
  exit 2
}

selected=()
case "${1:-}" in
  --list)
    for name in "${stage_names[@]}"; do printf '%-9s %s\n' "$name" "${stage_about[$name]}"; done
    exit 0
    ;;
  -h | --help) usage ;;
  "") selected=("${stage_names[@]}") ;;
  *)
    for name in "$@"; do
      [ -n "${stage_about[$name]:-}" ] || { echo "test.sh: no stage named '$name' (./test.sh --list)" >&2; exit 2; }
      selected+=("$name")
    done
    ;;
esac

for name in "${selected[@]}"; do
  echo "== $name: ${stage_about[$name]}"
  # shellcheck disable=SC2086 # the package list is split into words on purpose
  need_packages ${stage_packages[$name]}
  "stage_$name"
done
echo "all selected stages passed: ${selected[*]}"

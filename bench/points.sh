#!/usr/bin/env bash
# The measured points benchmark: the launcher saving a PNG figure of a sweep of 50 rows with
# 100 000 measured points (QUELT_DATA) read, checked, fitted and drawn, against the same figure
# without the points and against the points read and fitted alone (no figure); RUNS runs each
# (5), interleaved, their median times printed beside the goal: about a second for the whole.
# The launcher is the one in the source tree; the machine's gnuplot draws.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
launcher="$repo/program/wgnuplot"
runs="${RUNS:-5}"
work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
cd "$work"

# The sweep of one mode (640 K, g = 3) from 20 K to 1000 K as the program writes it, and the
# points: 100 000 temperatures from 10 K to 1000 K, Cv/R of the same mode with 2 % noise and
# an uncertainty, from a fixed seed.
awk 'BEGIN {
  printf " plot %c-%c with lines\r\n", 39, 39
  for (t = 20; t <= 1000; t += 20) { x = 640 / t; printf "  %8.3f  %8.3f\r\n", t, 3 * x * x * exp(x) / (exp(x) - 1) ^ 2 }
  printf " e\r\n"
}' >quelt.gnp
awk 'BEGIN {
  srand(31)
  for (i = 0; i < 100000; i++) {
    t = 10 + 990 * i / 100000; x = 640 / t; c = 3 * x * x * exp(x) / (exp(x) - 1) ^ 2
    printf "%.3f %.6f %.6f\n", t, c * (1 + 0.04 * (rand() - 0.5)), 0.01 + 0.02 * c
  }
}' >points.dat

# Seconds of one run of the launcher with the settings given.
seconds() {
  local start end
  start=$(date +%s.%N)
  env "$@" QUELT_MODES="640 3" DISPLAY= GNUTERM= "$launcher" quelt.gnp - </dev/null >/dev/null 2>>launcher.err || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >with.times
: >without.times
: >alone.times
for ((i = 0; i < runs; i++)); do
  seconds QUELT_PLOT=cv.png QUELT_DATA="$work/points.dat" >>with.times
  seconds QUELT_PLOT=cv.png QUELT_DATA= >>without.times
  # The points alone: a text plot is what the launcher would draw, but standard output is not a
  # terminal, so it reads and fits them and draws nothing.
  seconds QUELT_PLOT= QUELT_DATA="$work/points.dat" >>alone.times
done
if ! grep -q "ajuste a 100000 medidas" launcher.err; then
  echo "the launcher did not fit the points:" >&2
  cat launcher.err >&2
  exit 1
fi
grep -m 1 "ajuste a" launcher.err
echo "median of $runs runs, in seconds:"
printf '  the figure with 100 000 points and the fit  %s   (goal: about 1)\n' "$(median <with.times)"
printf '  the points read and fitted alone            %s\n' "$(median <alone.times)"
printf '  the figure without points                   %s\n' "$(median <without.times)"

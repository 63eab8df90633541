#!/usr/bin/env bash
# The record layer's instructions per row under callgrind: the program built without threads (a
# release build in BUILD, build-release by default) on a sweep of 100 000 rows of 50 modes,
# its files in a temporary folder. The figure is the instructions of the four statements a row
# runs through (begin_write, put_single, put_double, end_write, each with all it calls), over the
# rows; then the layer's functions by their own instructions a row, the profile of that figure.
#
# Usage: bench/callgrind.sh [PROGRAM]   (the program to measure: quelt_serial of BUILD by default)
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD:-$repo/build-release}"
program="${1:+$(realpath "$1")}"
if [ -z "$program" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUELT_TESTS=OFF >/dev/null
  cmake --build "$build" -j "${QUELT_JOBS:-$(nproc)}" --target quelt_serial >/dev/null
  program="$build/bin/quelt_serial"
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/stubs"
printf '#!/bin/sh\nexit 0\n' >"$work/stubs/wgnuplot"
chmod +x "$work/stubs/wgnuplot"
{
  echo "0.01 0.01 1000"
  echo 50
  for i in $(seq 1 50); do echo "$((20 * i)) $((1 + i % 3))"; done
} >"$work/answers.txt"
(cd "$work" && PATH="$work/stubs:/usr/bin:/bin" valgrind --tool=callgrind --callgrind-out-file="$work/out" \
  "$program" <"$work/answers.txt" >/dev/null 2>"$work/valgrind.txt")
rows=$(( ($(stat -c %s "$work/QUELT.OUT") - 19) / 22 ))
callgrind_annotate --inclusive=yes --threshold=100 "$work/out" >"$work/inclusive.txt"
callgrind_annotate --inclusive=no --threshold=100 "$work/out" >"$work/self.txt"
# A line of the annotation: the count (with thousands separators, perhaps a share in
# parentheses), the file, a colon, the function, and the binary in brackets.
function_of='{ n = $1; gsub(",", "", n); line = $0; sub(/^ *[0-9,]+ *(\([^)]*\))? */, "", line);
  sub(/^[^:]*:/, "", line); sub(/ \[[^]]*\]$/, "", line) }'
count_of() { awk -v f="$1" "$function_of"' line == f { print n; exit }' "$work/inclusive.txt"; }
total=0
echo "the layer's instructions a row, $rows rows of 50 modes:"
for f in "recio::begin_write(int, char const*, int)" "recio::put_single(float)" "recio::put_double(double)" \
         "recio::end_write()"; do
  n=$(count_of "$f")
  n=${n:-0}
  total=$((total + n))
  printf '  %-44s %8.1f\n' "${f%%(*}" "$(echo "$n / $rows" | bc -l)"
done
printf '  %-44s %8.1f   (goal at most 400)  %s\n' "all four" "$(echo "$total / $rows" | bc -l)" \
  "$( [ "$total" -le $((400 * rows)) ] && echo met || echo MISSED)"
echo "the layer's own instructions a row, by function (the ones above 1 a row):"
awk -v rows="$rows" "$function_of"' $1 ~ /^[0-9,]+$/ && n / rows >= 1 && line ~ /^(recio::|__mem|__str|__libc_write|write)/ {
  printf "  %8.1f  %s\n", n / rows, line }' "$work/self.txt"

#!/usr/bin/env bash
# The long-sweep benchmark: builds the program, its peers, the floor and the I/O limit in a
# release build (the folder in BUILD, build-release by default; QUELT_JOBS parallel jobs, all
# cores by default) and runs them in turn, RUNS times each (5); then the same sweep on 1, 2 and
# all cores. Each figure is printed beside its goal.
#
# The whole series runs twice: with its files in an ordinary folder on disk (ORDINARY, a folder
# of the build by default) and on a tmpfs (SHM, /dev/shm by default), where the disk's writeback
# cannot blur the times. WHERE=disk or WHERE=shm runs only one of them.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD:-$repo/build-release}"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUELT_TESTS=OFF >/dev/null
cmake --build "$build" -j "${QUELT_JOBS:-$(nproc)}" --target sweep_bench cores_bench >/dev/null
ordinary="${ORDINARY:-$build/sweep-tmp}"
shm="${SHM:-/dev/shm}"
where="${WHERE:-disk shm}"
status=0
for place in $where; do
  case "$place" in
    disk) folder="$ordinary"; what="an ordinary folder on disk" ;;
    shm) folder="$shm"; what="a tmpfs" ;;
    *) echo "WHERE: disk or shm, not $place" >&2; exit 2 ;;
  esac
  mkdir -p "$folder"
  echo "=== the files in $folder ($what)"
  TMPDIR="$folder" "$build/bin/sweep_bench" "${RUNS:-5}" || status=1
  echo
  TMPDIR="$folder" "$build/bin/cores_bench" "${RUNS:-5}" || status=1
  echo
done
exit "$status"

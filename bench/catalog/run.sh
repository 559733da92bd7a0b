#!/usr/bin/env bash
# Times libcut on a generated catalog (1 GB unless CATALOG_BYTES says
# otherwise) against `cat FILE > /dev/null` and `cp FILE copy` of the same
# file, and prints the best wall time of each over RUNS runs (default 3) and
# the ratios. Two catalog shapes by default (SHAPES, the odds that an entry
# starts another library): 4, a catalog sorted by date whose libraries change
# every few entries, and 200, one grouped by library with long sections.
# Everything is written into a temporary directory that is removed
# afterwards. BUILD_DIR names the build directory (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
bytes=${CATALOG_BYTES:-1073741824}
runs=${RUNS:-3}
shapes=${SHAPES:-4 200}

cmake --build "$build" --target libcut catalog_generator >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/libcut-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Sets `best` to the best wall time, in seconds, of `runs` runs of the
# command; `cleanup` runs before each run and is not timed. Dirty pages of
# earlier runs are written out first, so that no run pays for another's.
best=""
measure() {
  local cleanup=$1
  shift
  best=""
  for ((i = 0; i < runs; i++)); do
    eval "$cleanup"
    sync
    local start=$EPOCHREALTIME
    "$@"
    local end=$EPOCHREALTIME
    best=$(awk -v s="$start" -v e="$end" -v b="$best" \
      'BEGIN { t = e - s; if (b == "" || t < b) b = t; printf "%.3f", b }')
  done
}

for odds in $shapes; do
  echo "== catalog with a new library at 1 in $odds entries"
  "$build/bench/catalog_generator" FORUM.CAT "$bytes" "$odds"
  cat FORUM.CAT >/dev/null  # every tool starts with the catalog in the page cache
  measure ":" sh -c 'cat FORUM.CAT > /dev/null'
  cat_seconds=$best
  measure "rm -f copy" cp FORUM.CAT copy
  cp_seconds=$best
  rm -f copy
  measure "rm -f FORUM.L*" "$build/bin/libcut" FORUM >/dev/null
  libcut_seconds=$best
  printf 'library files: %s, %s bytes\n' "$(ls FORUM.L* | wc -l)" "$(cat FORUM.L* | wc -c)"
  rm -f FORUM.L* FORUM.CAT
  printf '%-22s %7s s\n' "cat FILE > /dev/null" "$cat_seconds" "cp FILE copy" "$cp_seconds" \
    "libcut FILE" "$libcut_seconds"
  awk -v l="$libcut_seconds" -v c="$cp_seconds" -v k="$cat_seconds" \
    'BEGIN { printf "libcut / cp:  %.2f  (goal: 2 or less)\nlibcut / cat: %.2f\n", l / c, l / k }'
done

#!/usr/bin/env bash
# Times libcut on a generated catalog (1 GB unless CATALOG_BYTES says
# otherwise) against `cp FILE copy` of the same file, in two shapes (SHAPES,
# the odds that an entry starts another library): 4, a catalog sorted by date
# whose libraries change every few entries, and 200, one grouped by library
# with long sections. Each shape is also split into 2000 libraries instead of
# 36 (the same entries, other library names), and libcut on it is timed
# against libcut on the 36-library catalog.
#
# The work folder is that of bench/work_folder.sh (in memory where possible;
# BENCH_DIR chooses another); the first line printed names it and its
# file-system type. libcut syncs its files before it
# says Done., which plain cp does not: in a memory file system a sync costs
# nothing, so there both do the same work. In any other folder libcut is also
# timed against cp followed by a sync of the copy.
#
# Each comparison runs the two in turn, A B A B, after one untimed warm-up
# run of each, PAIRS times (default 5), and prints the median of the
# per-pair ratios with the smallest and the largest. Outputs are removed and
# dirty pages written out before every run, untimed, so that no run pays for
# another's. Peak memory comes from one more run of each libcut under
# /usr/bin/time. Everything is written into a temporary directory that is
# removed afterwards. BUILD_DIR names the build directory (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${BUILD_DIR:-$root/build}" && pwd)
bytes=${CATALOG_BYTES:-1073741824}
pairs=${PAIRS:-5}
shapes=${SHAPES:-4 200}
libcut=$build/bin/libcut

cmake --build "$build" --target libcut catalog_generator >/dev/null
source "$root/bench/work_folder.sh"
cd "$work"

# The contestants; each `prepare_*` runs untimed before its contestant.
prepare_cp() { rm -f copy; }
run_cp() { cp c36/FORUM.CAT copy; }
# libcut syncs its files before it says Done.; so does this peer.
prepare_cp_sync() { rm -f copy; }
run_cp_sync() { cp c36/FORUM.CAT copy && sync copy; }
prepare_libcut36() { rm -f c36/FORUM.L*; }
run_libcut36() { "$libcut" c36/FORUM >/dev/null; }
prepare_libcut2000() { rm -f c2000/FORUM.L*; }
run_libcut2000() { "$libcut" c2000/FORUM >/dev/null; }

# Sets `seconds` to the wall time of one run of contestant $1.
seconds=""
timed() {
  "prepare_$1"
  sync
  local start=$EPOCHREALTIME
  "run_$1"
  local end=$EPOCHREALTIME
  seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }')
}

# compare A B GOAL: A against B, A B A B; prints the median ratio A / B with
# min and max, and the median times.
compare() {
  local a=$1 b=$2 goal=$3 ratios="" times_a="" times_b=""
  timed "$a"
  timed "$b"
  for ((i = 0; i < pairs; i++)); do
    timed "$a"
    local time_a=$seconds
    timed "$b"
    times_a+="$time_a "
    times_b+="$seconds "
    ratios+="$(awk -v x="$time_a" -v y="$seconds" 'BEGIN { printf "%.4f", x / y }') "
  done
  median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  local median_ratio min_ratio max_ratio
  median_ratio=$(echo "$ratios" | median)
  min_ratio=$(echo "$ratios" | tr ' ' '\n' | grep . | sort -g | head -1)
  max_ratio=$(echo "$ratios" | tr ' ' '\n' | grep . | sort -g | tail -1)
  printf '%-11s / %-11s median %.2f  (min %.2f, max %.2f; goal: %s)   median times %.3f s / %.3f s\n' \
    "$a" "$b" "$median_ratio" "$min_ratio" "$max_ratio" "$goal" \
    "$(echo "$times_a" | median)" "$(echo "$times_b" | median)"
}

# Peak memory of one run of contestant $1, in MB.
peak_memory() {
  "prepare_$1"
  local kilobytes
  kilobytes=$( { /usr/bin/time -f %M bash -c "$(declare -f "run_$1"); libcut=$libcut run_$1" >/dev/null; } 2>&1 | tail -1)
  awk -v k="$kilobytes" 'BEGIN { printf "%.1f", k / 1024 }'
}

# The library files of a run, as a check that outputs stay the same.
describe_outputs() {
  printf '%s library files, %s bytes, sha256 %s\n' "$(ls "$1"/FORUM.L* | wc -l)" "$(cat "$1"/FORUM.L* | wc -c)" \
    "$(cd "$1" && for f in $(ls FORUM.L* | LC_ALL=C sort); do echo "$f"; cat "$f"; done | sha256sum | cut -c1-16)"
}

mkdir c36 c2000
for odds in $shapes; do
  echo "== catalog of $bytes bytes, a new library at 1 in $odds entries"
  rm -f c36/FORUM.CAT c2000/FORUM.CAT
  "$build/bench/catalog_generator" c36 FORUM.CAT "$bytes" "$odds" 1992 36
  "$build/bench/catalog_generator" c2000 FORUM.CAT "$bytes" "$odds" 1992 2000
  cat c36/FORUM.CAT c2000/FORUM.CAT >/dev/null  # both start in the page cache
  compare libcut36 cp "2 or less"
  if ! work_in_memory; then
    compare libcut36 cp_sync "1.5 or less"
    compare libcut2000 cp_sync "2 or less"
  fi
  if work_in_memory; then
    compare libcut2000 libcut36 "1.3 or less"
  else
    compare libcut2000 libcut36 "none on a disk"
  fi
  compare libcut2000 cp "none"
  printf 'peak memory: 36 libraries %s MB, 2000 libraries %s MB (goal: under 10 MB)\n' \
    "$(peak_memory libcut36)" "$(peak_memory libcut2000)"
  printf '36 libraries:   %s' "$(describe_outputs c36)"; echo
  printf '2000 libraries: %s' "$(describe_outputs c2000)"; echo
  rm -f c36/* c2000/* copy
done

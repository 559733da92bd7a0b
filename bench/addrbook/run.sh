#!/usr/bin/env bash
# Times bookord against GNU sort sorting the same book by its name field
# without regard to case (LC_ALL=C sort -f -t';' -k1,1), with its default
# threads and with --parallel=1, on generated books of 65,535 and 1,000,000
# entries. After a warm-up of each, the three run in turn (bookord, sort,
# sort --parallel=1, bookord, ...), each on a fresh copy of the book; each
# turn gives one ratio per peer, and the script prints the median ratio with
# the smallest and largest, the goals, and bookord's peak memory.
# Usage: bench/addrbook/run.sh [BUILD_DIR] [TURNS]   (default: build, 11)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
turns=${2:-11}
cmake --build "$build" --target bookord make_address_book >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fresh_book() { cp book ADDRBOOK.DB; }
run_bookord() { "$build/bin/bookord" ADDRBOOK.DB > /dev/null; }
run_sort() { LC_ALL=C sort -f -t';' -k1,1 ADDRBOOK.DB -o sorted; }
run_sort_one() { LC_ALL=C sort --parallel=1 -f -t';' -k1,1 ADDRBOOK.DB -o sorted; }

# Microseconds one run of COMMAND takes, on a fresh copy of the book.
elapsed_us() {
  fresh_book
  local start=$EPOCHREALTIME
  "$1"
  local end=$EPOCHREALTIME
  echo $(( ${end/./} - ${start/./} ))
}

# Median, min and max of the ratios read one per line.
summary() {
  sort -g | awk '{ r[NR] = $1 } END {
    n = NR; median = n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2
    printf "median %.2f, min %.2f, max %.2f", median, r[1], r[n] }'
}

for entries in 65535 1000000; do
  "$build/bench/make_address_book" "$entries" book
  elapsed_us run_bookord > /dev/null; elapsed_us run_sort > /dev/null; elapsed_us run_sort_one > /dev/null
  times=()
  for ((i = 0; i < turns; i++)); do
    t_bookord=$(elapsed_us run_bookord)
    t_sort=$(elapsed_us run_sort)
    t_sort_one=$(elapsed_us run_sort_one)
    times+=("$t_bookord $t_sort $t_sort_one")
  done
  fresh_book
  peak_kb=$(/usr/bin/time -f %M "$build/bin/bookord" ADDRBOOK.DB 2>&1 >/dev/null | tail -1)
  echo "book: $entries entries, $(stat -c %s book) bytes; $turns turns after a warm-up"
  names=(bookord sort "sort --parallel=1")
  for column in 1 2 3; do
    printf '%s\n' "${times[@]}" | awk -v c=$column '{ print $c }' | sort -g |
      awk -v name="${names[column - 1]}:" '{ t[NR] = $1 } END { printf "  %-18s median %.1f ms\n", name, t[int((NR + 1) / 2)] / 1000 }'
  done
  if [[ $entries == 1000000 ]]; then goal_sort=" (goal: at most 0.6)"; goal_one=" (goal: at most 0.5)"; goal_mem=" (goal: at most 69.6 MB)"
  else goal_sort=""; goal_one=""; goal_mem=""; fi
  echo "  bookord / sort:               $(printf '%s\n' "${times[@]}" | awk '{ printf "%.6f\n", $1 / $2 }' | summary)$goal_sort"
  echo "  bookord / sort --parallel=1:  $(printf '%s\n' "${times[@]}" | awk '{ printf "%.6f\n", $1 / $3 }' | summary)$goal_one"
  awk -v kb="$peak_kb" -v goal="$goal_mem" 'BEGIN { printf "  bookord peak memory: %.1f MB%s\n", kb / 1024, goal }'
done

#!/usr/bin/env bash
# Times bookord against GNU sort sorting the same book by its name field
# without regard to case (LC_ALL=C sort -f -t';' -k1,1), with its default
# threads and with --parallel=1, on generated books of 65,535 and 1,000,000
# entries. After a warm-up of each, the three run in turn (bookord, sort,
# sort --parallel=1, bookord, ...), each on a fresh copy of the book; each
# turn gives one ratio per peer, and the script prints the median ratio with
# the smallest and largest, the goals, and bookord's peak memory. bookord
# syncs the new book before it ends and sort does not: on a disk the script
# also times sort followed by a sync of its output. The work folder: see
# bench/work_folder.sh (BENCH_DIR).
# Usage: bench/addrbook/run.sh [BUILD_DIR] [TURNS]   (default: build, 11)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
turns=${2:-11}
cmake --build "$build" --target bookord make_address_book >/dev/null
source "$root/bench/work_folder.sh"
cd "$work"

fresh_book() { cp book ADDRBOOK.DB; }
run_bookord() { "$build/bin/bookord" ADDRBOOK.DB > /dev/null; }
run_sort() { LC_ALL=C sort -f -t';' -k1,1 ADDRBOOK.DB -o sorted; }
run_sort_one() { LC_ALL=C sort --parallel=1 -f -t';' -k1,1 ADDRBOOK.DB -o sorted; }
run_sort_sync() { run_sort && sync sorted; }
peers=(run_sort run_sort_one)
names=(bookord sort "sort --parallel=1")
if ! work_in_memory; then peers+=(run_sort_sync); names+=("sort + sync"); fi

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
  rm -f book
  "$build/bench/make_address_book" . book "$entries"
  elapsed_us run_bookord > /dev/null
  for peer in "${peers[@]}"; do elapsed_us "$peer" > /dev/null; done
  times=()
  for ((i = 0; i < turns; i++)); do
    turn=$(elapsed_us run_bookord)
    for peer in "${peers[@]}"; do turn+=" $(elapsed_us "$peer")"; done
    times+=("$turn")
  done
  fresh_book
  peak_kb=$(/usr/bin/time -f %M "$build/bin/bookord" ADDRBOOK.DB 2>&1 >/dev/null | tail -1)
  echo "book: $entries entries, $(stat -c %s book) bytes; $turns turns after a warm-up"
  for ((column = 1; column <= ${#names[@]}; column++)); do
    printf '%s\n' "${times[@]}" | awk -v c=$column '{ print $c }' | sort -g |
      awk -v name="${names[column - 1]}:" '{ t[NR] = $1 } END { printf "  %-18s median %.1f ms\n", name, t[int((NR + 1) / 2)] / 1000 }'
  done
  if [[ $entries == 1000000 ]]; then goal_sort=" (goal: at most 0.6)"; goal_one=" (goal: at most 0.25)"; goal_mem=" (goal: at most 69.6 MB)"
  else goal_sort=""; goal_one=""; goal_mem=""; fi
  echo "  bookord / sort:               $(printf '%s\n' "${times[@]}" | awk '{ printf "%.6f\n", $1 / $2 }' | summary)$goal_sort"
  echo "  bookord / sort --parallel=1:  $(printf '%s\n' "${times[@]}" | awk '{ printf "%.6f\n", $1 / $3 }' | summary)$goal_one"
  if ! work_in_memory; then
    echo "  bookord / (sort + sync):      $(printf '%s\n' "${times[@]}" | awk '{ printf "%.6f\n", $1 / $4 }' | summary)"
  fi
  awk -v kb="$peak_kb" -v goal="$goal_mem" 'BEGIN { printf "  bookord peak memory: %.1f MB%s\n", kb / 1024, goal }'
done

#!/usr/bin/env bash
# Times bookord against GNU sort sorting the same book by its name field
# without regard to case, for 65,535 and 1,000,000 entries:
#
#   bench/addrbook/run.sh [build directory]     (default: build)
#
# Prints, per size, the best wall time of five runs of each, their ratio
# (bookord / sort: below 1 means bookord is faster) and bookord's peak memory.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cmake --build "$build" --target bookord make_address_book >/dev/null
bookord="$build/bin/bookord"
generate="$build/bench/make_address_book"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=5

# Best wall time in seconds of running "$@" after a fresh copy of the book.
best_time() {
  local best="" start end elapsed
  for ((run = 0; run < runs; run++)); do
    cp "$work/book" "$work/ADDRBOOK.DB"
    sync
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }')
  done
  printf '%.3f' "$best"
}

printf '%-10s %12s %12s %8s %16s\n' entries "bookord s" "sort s" ratio "bookord peak MB"
for entries in 65535 1000000; do
  "$generate" "$entries" "$work/book"
  cd "$work"
  bookord_time=$(best_time "$bookord" ADDRBOOK.DB)
  sort_time=$(best_time env LC_ALL=C sort -f -t';' -k1,1 ADDRBOOK.DB -o sorted)
  cp book ADDRBOOK.DB
  peak_kb=$( { /usr/bin/time -f '%M' "$bookord" ADDRBOOK.DB >/dev/null; } 2>&1 | tail -1)
  awk -v n="$entries" -v b="$bookord_time" -v s="$sort_time" -v m="$peak_kb" \
    'BEGIN { printf "%-10s %12s %12s %8.2f %16.1f\n", n, b, s, b / s, m / 1024 }'
  cd - >/dev/null
done

#!/usr/bin/env bash
# Times telacct on a generated log of 1,000,000 lines against `wc -l` on the
# same file, in one run, and prints the ratio and telacct's peak memory.
# Usage: bench/telacct/run.sh [BUILD_DIR] [LINES]   (default: build, 1000000)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
lines=${2:-1000000}
cmake --build "$build" --target telacct make_telacct_log >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bin/make_telacct_log" "$lines"

run_wc() { wc -l BENCH.LOG > /dev/null; }
run_telacct() { "$build/bin/telacct" BENCH > report.txt; }

# The best of five runs, in nanoseconds; the log is in the page cache for both.
source "$root/bench/best_of_five.sh"

run_wc
t_wc=$(best_of_five run_wc)
t_telacct=$(best_of_five run_telacct)
peak_kb=$(/usr/bin/time -f %M "$build/bin/telacct" BENCH 2>&1 >/dev/null | tail -1)
echo "log: $(wc -l < BENCH.LOG) lines, $(stat -c %s BENCH.LOG) bytes"
echo "report: $(tr -d '\r' < report.txt | grep 'Total time spent')"
awk -v wc="$t_wc" -v ta="$t_telacct" -v kb="$peak_kb" 'BEGIN {
  printf "wc -l    %8.3f s\ntelacct  %8.3f s\n", wc / 1e9, ta / 1e9
  printf "telacct / wc -l: %.2f (goal: at most 3)\n", ta / wc
  printf "telacct peak memory: %.1f MB (goal: under 10 MB)\n", kb / 1024
}'

#!/usr/bin/env bash
# Times telacct on generated logs of 1,000,000 and 16,000,000 lines against
# `wc -l` on the same file. After a warm-up of each, the two run in turn (telacct, wc -l,
# telacct, wc -l, ...); each pair gives one ratio, and the script prints the
# median ratio with the smallest and largest, the medians of the odd and the
# even pairs (close together when there were pairs enough for a steady
# median), the goal and whether the median meets it, and telacct's peak
# memory. telacct writes nothing, but the file system that holds the log
# still moves both times (wc -l reads a memory file system more slowly than a
# disk's page cache): so the pairs run once in the work folder of
# bench/work_folder.sh (BENCH_DIR) and, when that is in memory, once more in a
# folder of ${TMPDIR:-/tmp}, with the log in the page cache both times.
# The goals (telacct at most 1.5 times wc -l at a million lines, at most as
# long at 16 million) hold in a memory file system.
# Usage: bench/telacct/run.sh [BUILD_DIR] [LINES...]   (default: build, 1000000 16000000)
# PAIRS sets the number of pairs (default 101 for logs of up to a million
# lines, where a run takes milliseconds and the machine's other work moves
# single runs a lot, and 31 for longer logs).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
line_counts=("$@")
[[ ${#line_counts[@]} -gt 0 ]] || line_counts=(1000000 16000000)
warm_ups=3
cmake --build "$build" --target telacct make_telacct_log >/dev/null
source "$root/bench/work_folder.sh"
disk_work=""
if work_in_memory; then
  disk_work=$(mktemp -d "${TMPDIR:-/tmp}/telvo-bench.XXXXXX")
  trap 'rm -rf "$work" "$disk_work"' EXIT
fi

# Both write to /dev/null: rewriting a file would time the file system's
# truncate and write-back too, which wc -l does not pay.
run_telacct() { "$build/bin/telacct" BENCH > /dev/null; }
run_wc() { wc -l BENCH.LOG > /dev/null; }

# Microseconds one run of COMMAND takes (bash's own clock: no process to start).
elapsed_us() {
  local start=$EPOCHREALTIME
  "$1"
  local end=$EPOCHREALTIME
  echo $(( ${end/./} - ${start/./} ))
}

# The goal for a log of `lines` lines: the largest median ratio, or none.
goal_for() {
  case $1 in
    1000000) echo 1.5 ;;
    16000000) echo 1.0 ;;
    *) echo "" ;;
  esac
}

for lines in "${line_counts[@]}"; do
cd "$work"
rm -f BENCH.LOG HOSTS.DB TELVO.RAT
"$build/bench/make_telacct_log" . "$lines"
folders=("$work")
if [[ -n $disk_work ]]; then
  cp BENCH.LOG HOSTS.DB TELVO.RAT "$disk_work"
  folders+=("$disk_work")
fi
for folder in "${folders[@]}"; do
  cd "$folder"
  echo "== $lines lines, log in $(df --output=fstype . | tail -n 1)"
  pairs=${PAIRS:-$((lines <= 1000000 ? 101 : 31))}
  for ((i = 0; i < warm_ups; i++)); do run_telacct; run_wc; done  # the log in the page cache for both
  ratios=()
  for ((i = 0; i < pairs; i++)); do
    t_telacct=$(elapsed_us run_telacct)
    t_wc=$(elapsed_us run_wc)
    ratios+=("$t_telacct $t_wc")
  done
  peak_kb=$(/usr/bin/time -f %M "$build/bin/telacct" BENCH 2>&1 >/dev/null | tail -1)
  "$build/bin/telacct" BENCH > report.txt

  echo "log: $(wc -l < BENCH.LOG) lines, $(stat -c %s BENCH.LOG) bytes"
  echo "report: $(tr -d '\r' < report.txt | grep 'Total time spent')"
  # One line per pair, "pair ratio telacct_us wc_us", sorted by ratio.
  printf '%s\n' "${ratios[@]}" | awk '{ printf "%d %.6f %d %d\n", NR, $1 / $2, $1, $2 }' | sort -k2,2g |
    awk -v kb="$peak_kb" -v goal="$(goal_for "$lines")" -v fs="$(df --output=fstype . | tail -n 1)" '
    function median(v, n) { return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
    { r[NR] = $2; ta[NR] = $3; wc[NR] = $4; if ($1 % 2) odd[++n_odd] = $2; else even[++n_even] = $2 }
    END {
      n = NR
      m = median(r, n)
      mid = int((n + 1) / 2)
      printf "pairs: %d (telacct, wc -l in turn, after %d warm-up runs of each)\n", n, '"$warm_ups"'
      printf "median pair: telacct %.1f ms, wc -l %.1f ms\n", ta[mid] / 1000, wc[mid] / 1000
      printf "telacct / wc -l: median %.2f, min %.2f, max %.2f; odd pairs %.2f, even pairs %.2f\n",
             m, r[1], r[n], median(odd, n_odd), median(even, n_even)
      if (goal == "") print "goal: none set for this size"
      else if (fs != "tmpfs") printf "goal: at most %s, set for tmpfs\n", goal
      else printf "goal: at most %s in tmpfs: %s\n", goal, m <= goal + 0 ? "met" : "NOT met"
      printf "telacct peak memory: %.1f MB (goal: under 10 MB)\n", kb / 1024
    }'
done
rm -f "$work/BENCH.LOG" ${disk_work:+"$disk_work/BENCH.LOG"}
done

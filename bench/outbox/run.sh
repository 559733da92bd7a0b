#!/usr/bin/env bash
# Times outxlat against `cp` of the same outbox, in turns (a warm-up, then
# outxlat, cp, outxlat, cp, ...), on a generated outbox of many messages and
# on one that is a single message, and prints the median of the per-pair
# ratios with their minimum and maximum, and outxlat's peak memory on the
# single message. Each line also gives the median seconds of the two commands.
#
# The files live in the work folder of bench/work_folder.sh (in memory
# where possible; BENCH_DIR chooses another), whose type the first line shows. outxlat syncs the reply file before it says "Done",
# which cp does not; in memory a sync costs nothing, so both do the same work
# there. In a folder on a disk the sync weighs more than the conversion, and
# each is also timed against `cp` followed by a sync of the copy alone (not of
# every file system: `sync FILE` is one fsync), with the goal for the outbox
# of many messages on ext4: at most 1.15 times that.
# Usage: bench/outbox/run.sh [BUILD_DIR] [MEGABYTES] [PAIRS]   (default: build, 200, 7)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
megabytes=${2:-200}
pairs=${3:-7}
cmake --build "$build" --target outxlat make_outbox >/dev/null
source "$root/bench/work_folder.sh"
cd "$work"
on_disk=true
work_in_memory && on_disk=false
# The goals hold in memory, where both sides do the same work.
goal_many=1.8x goal_one=1.5x
if $on_disk; then
  goal_many="" goal_one=""
  echo "(goals apply in a memory file system; here the sync costs more than the conversion)"
fi

now() { date +%s%N; }

copy_plain() { cp "$1" copy; }
# `sync FILE` syncs that one file only (fsync), as outxlat syncs just its reply file.
copy_synced() { cp "$1" copy && sync copy; }

# pair_ratios NAME PEER: outxlat NAME.SND into NAME.REP against PEER of
# NAME.SND, each run without the file it writes; prints one ratio per pair.
pair_ratios() {
  local name=$1 peer=$2 start t_outxlat t_cp
  rm -f "$name.REP" copy
  "$build/bin/outxlat" "$name" >/dev/null
  "$peer" "$name.SND"
  for ((i = 0; i < pairs; i++)); do
    rm -f "$name.REP" copy
    start=$(now)
    "$build/bin/outxlat" "$name" >/dev/null
    t_outxlat=$(($(now) - start))
    start=$(now)
    "$peer" "$name.SND"
    t_cp=$(($(now) - start))
    awk -v a="$t_outxlat" -v b="$t_cp" 'BEGIN { printf "%.4f %.4f %.4f\n", a / b, a / 1e9, b / 1e9 }'
  done
  rm -f copy
}

# summary LABEL GOAL: the median, minimum and maximum of the ratios on stdin
# (first column), and the median seconds of the two commands.
summary() {
  awk -v label="$1" -v goal="$2" '
    function median(v, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    { r[NR] = $1; a[NR] = $2; b[NR] = $3 }
    END { m = median(r, NR)
          printf "%s: median %.2fx (min %.2f, max %.2f, %d pairs; %.3f s against %.3f s%s)\n",
                 label, m, r[1], r[NR], NR, median(a, NR), median(b, NR),
                 goal == "" ? "" : "; goal: at most " goal }'
}

"$build/bench/make_outbox" . MANY.SND "$megabytes"
pair_ratios MANY copy_plain | summary "outxlat / cp, $megabytes MB outbox" "$goal_many"
if $on_disk; then
  goal_synced=""
  [[ $megabytes == 200 ]] && goal_synced="1.15x on ext4"
  pair_ratios MANY copy_synced | summary "outxlat / (cp + fsync), $megabytes MB outbox" "$goal_synced"
fi
echo "reply file: $(stat -c %s MANY.REP) bytes"
rm -f MANY.SND MANY.REP

"$build/bench/make_outbox" . ONE.SND "$megabytes" single
pair_ratios ONE copy_plain | summary "outxlat / cp, one message of $megabytes MB" "$goal_one"
if $on_disk; then pair_ratios ONE copy_synced | summary "outxlat / (cp + fsync), one message of $megabytes MB" ""; fi
rm -f ONE.REP
if [[ -x /usr/bin/time ]]; then
  peak=$(/usr/bin/time -f %M "$build/bin/outxlat" ONE 2>&1 >/dev/null | tail -n 1)
  awk -v kb="$peak" 'BEGIN { printf "peak memory, one message of the size above: %.1f MB (goal: under 10 MB)\n", kb / 1024 }'
else
  echo "peak memory: not measured (needs /usr/bin/time, Debian package time)"
fi

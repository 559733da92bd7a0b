#!/usr/bin/env bash
# Times outxlat on a generated 200 MB outbox against `cat FILE > /dev/null`
# and `cp FILE copy` of the same file, in one run, and prints the ratios.
# Usage: bench/outbox/run.sh [BUILD_DIR] [MEGABYTES]   (default: build, 200)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
megabytes=${2:-200}
cmake --build "$build" --target outxlat make_outbox >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bin/make_outbox" OUTBOX.SND "$megabytes"

run_cat() { cat OUTBOX.SND > /dev/null; }
run_cp() { cp OUTBOX.SND copy; }
run_outxlat() { "$build/bin/outxlat" OUTBOX > outxlat.log; }

# The best of five runs; each run starts without the files it
# writes, and the outbox is in the page cache for every contestant.
source "$root/bench/best_of_five.sh"
remove_outputs() { rm -f OUTBOX.REP copy; }

run_cat
t_cat=$(best_of_five run_cat remove_outputs)
t_cp=$(best_of_five run_cp remove_outputs)
t_outxlat=$(best_of_five run_outxlat remove_outputs)
echo "outxlat: $(tr '\r' '\n' < outxlat.log | grep Done)"
echo "reply file: $(stat -c %s OUTBOX.REP) bytes"
awk -v cat="$t_cat" -v cp="$t_cp" -v ox="$t_outxlat" 'BEGIN {
  printf "cat      %8.3f s\ncp       %8.3f s\noutxlat  %8.3f s\n", cat / 1e9, cp / 1e9, ox / 1e9
  printf "outxlat / cat: %.2f\noutxlat / cp:  %.2f (goal: at most 2)\n", ox / cat, ox / cp
}'

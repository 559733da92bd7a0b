#!/usr/bin/env bash
# Kills outxlat with SIGKILL at random moments of a run, then runs it again,
# and checks each time that the reply file is what it held before the killed
# run plus the complete output of the next one, so that it never ends inside
# a message. The test label `kill` runs it with fewer runs (ctest -L kill);
# the whole count takes a few minutes.
# Usage: bench/outbox/kill_test.sh [BUILD_DIR] [RUNS] [MEGABYTES]   (default: build, 200, 20)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-200}
megabytes=${3:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The undo journals go to a state folder of the script's own.
export XDG_STATE_HOME=$work/state
cd "$work"
"$build/bench/make_outbox" . OUT.SND "$megabytes" >/dev/null
printf 'old message\r\n' > OLD.REP

# The output of a run that is not interrupted, and how long it takes.
start=$(date +%s%N)
"$build/bin/outxlat" OUT >/dev/null
span=$((($(date +%s%N) - start) / 1000))
mv OUT.REP FULL.REP
once=$(cat OLD.REP FULL.REP | md5sum)
twice=$(cat OLD.REP FULL.REP FULL.REP | md5sum)

killed=0 finished=0 torn=0 bad=0
old_size=$(stat -c %s OLD.REP)
for ((i = 1; i <= runs; i++)); do
  cp OLD.REP OUT.REP
  "$build/bin/outxlat" OUT >/dev/null &
  pid=$!
  # A moment anywhere in the run, a little past its usual end included.
  sleep "$(awk -v span="$span" -v seed="$i" 'BEGIN { srand(seed); printf "%.6f", rand() * span * 1.1 / 1e6 }')"
  if kill -KILL "$pid" 2>/dev/null; then :; fi
  if { wait "$pid"; } 2>/dev/null; then
    finished=$((finished + 1))
  else
    killed=$((killed + 1))
    # Killed after writing part of its output: the next run has work to undo.
    if (($(stat -c %s OUT.REP 2>/dev/null || echo 0) > old_size)); then torn=$((torn + 1)); fi
  fi
  "$build/bin/outxlat" OUT >/dev/null
  # A run that finished before the kill stays, and the next one adds to it.
  sum=$(md5sum < OUT.REP)
  if [[ "$sum" != "$once" && "$sum" != "$twice" ]]; then
    bad=$((bad + 1))
    echo "run $i: reply file of $(stat -c %s OUT.REP) bytes is neither before+one run nor before+two runs"
  fi
  if [[ -n "$(find "$XDG_STATE_HOME" -type f -size +0 2>/dev/null)" ]]; then
    bad=$((bad + 1))
    echo "run $i: journal left behind"
  fi
done
echo "runs: $runs, killed during the run: $killed (of those after writing to the reply file: $torn)," \
  "finished before the kill: $finished, bad reply files after the next run: $bad"
[[ $bad -eq 0 ]]

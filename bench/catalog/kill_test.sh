#!/usr/bin/env bash
# Kills libcut with SIGKILL at random moments (KILLS times, default 200) and
# checks what each kill leaves. The test label `kill` runs it with fewer
# kills (ctest -L kill); the whole count takes a few minutes.
#
# Each round starts from the library files of an earlier run (catalog A, 200
# libraries) and splits catalog B (other entries, 220 libraries) over them,
# killed after a random delay within the time a whole run takes. Then:
#   - every file the earlier run left is either as it was or B's complete
#     file (the run had ended, or was putting new versions in place);
#   - the next run, over catalog A again, rolls the killed run back first
#     (or completes it, when its renames had begun), and afterwards the
#     folder holds exactly the earlier run's files (plus, when the killed run
#     had put its new versions in place, the complete files of the libraries
#     only B has): no file the killed run created otherwise, no part of a
#     section, no new version left beside a file, no journal.
# BUILD_DIR names the build directory (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${BUILD_DIR:-$root/build}" && pwd)
kills=${KILLS:-200}
libcut=$build/bin/libcut

work=$(mktemp -d "${TMPDIR:-/tmp}/libcut-kill.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
# The undo journals go to a state folder of the script's own.
export XDG_STATE_HOME=$work/state

mkdir earlier complete
"$build/bench/catalog_generator" . A.CAT 8000000 4 1 200 >/dev/null
"$build/bench/catalog_generator" . B.CAT 8000000 4 2 220 >/dev/null
cp A.CAT earlier/F.CAT
(cd earlier && "$libcut" F >/dev/null)
cp B.CAT complete/F.CAT
(cd complete && "$libcut" F >/dev/null)

# How long a whole run over the earlier files takes, in microseconds.
rm -rf run && cp -a earlier run && cp B.CAT run/F.CAT
start=$EPOCHREALTIME
(cd run && "$libcut" F >/dev/null)
end=$EPOCHREALTIME
run_us=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%d", (e - s) * 1e6 }')
echo "a whole run takes $((run_us / 1000)) ms; killing at random moments within it"

killed=0 finished=0 faults=0
for ((round = 1; round <= kills; round++)); do
  rm -rf run && cp -a earlier run && cp B.CAT run/F.CAT
  delay=$(awk -v r="$RANDOM$RANDOM" -v t="$run_us" 'BEGIN { srand(r); printf "%.6f", rand() * t / 1e6 }')
  (cd run && exec "$libcut" F >/dev/null) &
  pid=$!
  sleep "$delay"
  kill -KILL "$pid" 2>/dev/null || true
  if wait "$pid" 2>/dev/null; then finished=$((finished + 1)); else killed=$((killed + 1)); fi
  for file in earlier/F.L*; do
    name=${file#earlier/}
    if ! cmp -s "$file" "run/$name" && ! cmp -s "complete/$name" "run/$name"; then
      echo "round $round (after ${delay}s): $name is neither the earlier file nor the complete new one"
      faults=$((faults + 1))
    fi
  done
  # The killed run either is rolled back (the earlier files), or its renames
  # had begun and are completed (every file complete, and B's new ones).
  rm -rf expected && cp -a complete expected && cp earlier/F.L* earlier/F.CAT expected/
  cp A.CAT run/F.CAT
  if ! (cd run && "$libcut" F >/dev/null 2>../next.err); then
    echo "round $round: the next run failed"
    faults=$((faults + 1))
  fi
  if ! diff -r earlier run >/dev/null && ! diff -r expected run >/dev/null; then
    echo "round $round (after ${delay}s): after the next run the folder differs:"
    diff -rq earlier run | head -5 || true
    faults=$((faults + 1))
  fi
  if [[ -n "$(find state -type f -size +0 2>/dev/null)" ]]; then
    echo "round $round: a journal is left"
    faults=$((faults + 1))
  fi
  if [[ -s next.err ]]; then echo "round $round: the next run said: $(head -1 next.err)"; fi
done
echo "$kills rounds: $killed killed during the run, $finished finished first; $faults faults"
[[ $faults -eq 0 ]]

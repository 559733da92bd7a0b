#!/usr/bin/env bash
# Kills bookord or bookimp with SIGKILL at random moments of a run, many
# times, and checks what each kill leaves:
#   bookord: the book is the old one or the sorted one; a hidden
#            .ADDRBOOK.DB.XXXXXX is counted apart (a kill in the instant
#            between linking the new book in and renaming it);
#   bookimp: after the next run, the book is the old book plus that run's
#            complete entries (plus the killed run's, when it had already
#            committed them: killed after its journal was gone).
# The test label `kill` runs it with fewer kills (ctest -L kill); the whole
# count takes a minute or two.
# Usage: bench/addrbook/kill_test.sh bookord|bookimp [BUILD_DIR] [KILLS]   (default: build, 200)
set -euo pipefail
program=${1:?bookord or bookimp}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${2:-$root/build}" && pwd)
kills=${3:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The undo journals go to a state folder of the script's own.
export XDG_STATE_HOME=$work/state
cd "$work"

if [[ $program == bookord ]]; then
  "$build/bench/make_address_book" . old.db 100000
  mkdir once && cp old.db once/ADDRBOOK.DB && (cd once && "$build/bin/bookord" ADDRBOOK.DB >/dev/null)
  cp once/ADDRBOOK.DB sorted.db
else
  awk 'BEGIN { for (i = 0; i < 100000; i++) printf "Person Number%d %d,%d | met at the show %d\r\n", i, 70000 + i, i % 977, i }' \
    > USERID.CIS
  printf 'Old Entry;1,1;;;\r\n' > old.db
  mkdir once && cp USERID.CIS once/ && (cd once && "$build/bin/bookimp" >/dev/null)
  cp once/ADDRBOOK.DB converted.db
  cat old.db converted.db > expected.db
  cat old.db converted.db converted.db > expected_twice.db
fi
cp old.db once/ADDRBOOK.DB
cd once
start=$EPOCHREALTIME
if [[ $program == bookord ]]; then "$build/bin/bookord" ADDRBOOK.DB; else "$build/bin/bookimp"; fi >/dev/null
end=$EPOCHREALTIME
cd ..
run_us=$(( ${end/./} - ${start/./} ))

killed=0 finished=0 good=0 bad=0 leftover=0 committed=0
for ((k = 0; k < kills; k++)); do
  rm -rf run && mkdir run && cp old.db run/ADDRBOOK.DB
  [[ $program == bookimp ]] && cp USERID.CIS run/
  delay_us=$(( (RANDOM * 32768 + RANDOM) % run_us ))
  (cd run && exec "$build/bin/$program" $([[ $program == bookord ]] && echo ADDRBOOK.DB) >/dev/null 2>&1) &
  pid=$!
  sleep "$(printf '0.%06d' "$delay_us")"
  if kill -9 "$pid" 2>/dev/null; then killed=$((killed + 1)); else finished=$((finished + 1)); fi
  wait "$pid" 2>/dev/null || true
  if [[ $program == bookord ]]; then
    others=$(cd run && find . -type f ! -name ADDRBOOK.DB | wc -l)
    if cmp -s run/ADDRBOOK.DB old.db || cmp -s run/ADDRBOOK.DB sorted.db; then good=$((good + 1)); else bad=$((bad + 1)); fi
    leftover=$((leftover + others))
  else
    want=expected.db
    if [[ -z "$(find "$XDG_STATE_HOME" -type f -size +0 2>/dev/null)" ]] && cmp -s run/ADDRBOOK.DB expected.db; then
      want=expected_twice.db committed=$((committed + 1))
    fi
    (cd run && "$build/bin/bookimp" >/dev/null 2>&1) || true
    others=$(cd run && find . -type f ! -name ADDRBOOK.DB ! -name USERID.CIS | wc -l)
    if cmp -s run/ADDRBOOK.DB "$want"; then good=$((good + 1)); else bad=$((bad + 1)); fi
    leftover=$((leftover + others))
  fi
done
echo "$program: $kills runs of about $((run_us / 1000)) ms, $killed killed at random moments, $finished had ended first"
if [[ $program == bookord ]]; then
  echo "  book old or sorted: $good; damaged: $bad; files left beside the book: $leftover"
else
  echo "  after the next run, book = old book + one complete run: $good (of which $committed had committed their"
  echo "  run before the kill or had ended: two runs); otherwise: $bad; files left: $leftover"
fi
[[ $bad == 0 ]]

#!/bin/bash
# Kills appending runs of the journal's test program at random moments and
# checks that the roll back leaves every file byte for byte as before (or, for
# a run that had completed, as after it). The test label `kill` runs it with
# fewer runs (ctest -L kill); by hand:
#   bench/journal_kill_test.sh [BUILD_DIR] [RUNS]   (default: build, 200)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-200}
probe=$build/tests/append_journal_probe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The undo journals go to a state folder of the script's own.
export XDG_STATE_HOME=$work/state

lay() {  # the files before a run
  rm -rf "$1" && mkdir -p "$1"
  printf 'old line\r\n\032\032' >"$1/A"
  printf 'bbb\r\n' >"$1/B"
  printf '0123456789abcdefghijklmnopqrstuvwxyz0123456789\n' >"$1/SOURCE"
}

lay "$work/before"
lay "$work/cut"  # stopped between cutting A's Ctrl-Z and writing past it:
printf 'old line\r\n' >"$work/cut/A"  # a roll back never makes a file longer
lay "$work/after"
"$probe" run "$work/after" 40 0 A B C || exit 1
calls=$(TELVO_FAULT=report "$probe" run "$(lay "$work/count"; echo "$work/count")" 40 0 A B C 2>&1 |
        tr ' ' '\n' | awk -F= 'NF == 2 { sum += $2 } END { print sum }')

check() {  # dir, what: compares with before or after; prints one letter
  local dir=$1
  if [ -n "$(find "$XDG_STATE_HOME" -type f -size +0 2>/dev/null)" ]; then echo J; return; fi
  if diff -r "$work/before" "$dir" >/dev/null; then echo B; return; fi
  if diff -r "$work/cut" "$dir" >/dev/null; then echo B; return; fi
  if diff -r "$work/after" "$dir" >/dev/null; then echo A; return; fi
  echo X
}

wrong=0
for kind in signal seam; do
  rolled=0 complete=0 bad=0
  for ((i = 0; i < runs; i++)); do
    dir=$work/run
    lay "$dir"
    if [ $kind = signal ]; then
      "$probe" run "$dir" 40 500 A B C &
      pid=$!
      sleep "0.$(printf '%03d' $((RANDOM % 90)))"
      kill -9 $pid 2>/dev/null
      wait $pid 2>/dev/null || true
    else
      TELVO_FAULT="any:$((RANDOM % calls + 1)):kill" "$probe" run "$dir" 40 0 A B C
    fi
    "$probe" recover "$dir" 2>"$work/stderr"
    result=$(check "$dir")
    [ -s "$work/stderr" ] && result=X
    case $result in
      B) rolled=$((rolled + 1)) ;;
      A) complete=$((complete + 1)) ;;
      *) bad=$((bad + 1)); echo "run $i ($kind): the files after the recovery are neither as before nor as after" ;;
    esac
  done 2>/dev/null  # the shell's "Killed" notes
  printf '%-22s runs %4d  rolled back %4d  complete %4d  wrong %d\n' \
         "kill -9 ($kind)" "$runs" "$rolled" "$complete" "$bad"
  wrong=$((wrong + bad))
done
((wrong == 0))

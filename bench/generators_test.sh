#!/usr/bin/env bash
# The benchmark generators write only into the folder they are given and
# never over a file: --help (also where a name would be) prints the usage and
# writes nothing, an unknown option is refused, and a name already taken (a
# file, a dangling link) ends the run with the file untouched and nothing
# else made.
#   bench/generators_test.sh GENERATOR...
set -uo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The runs keep any state of theirs here, never in the machine's home.
export HOME="$scratch/home" XDG_STATE_HOME="$scratch/home/state"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect WHAT CODE STDOUT STDERR COMMAND...: the whole outputs and the exit code.
expect() {
  local what=$1 code=$2 out=$3 err=$4
  shift 4
  "$@" >"$scratch/out" 2>"$scratch/err"
  local got=$?
  [[ $got == "$code" ]] || fail "$what: exit $got, not $code"
  [[ $(cat "$scratch/out") == "$out" ]] || fail "$what: stdout: $(cat "$scratch/out")"
  [[ $(cat "$scratch/err") == "$err" ]] || fail "$what: stderr: $(cat "$scratch/err")"
}

# Files a folder holds, with their checksums.
listing() { (cd "$1" && find . -mindepth 1 -printf '%y %p %l\n' | sort && find . -type f -exec md5sum {} + | sort); }

for generator in "$@"; do
  name=$(basename "$generator")
  # A small run: the arguments after the folder, and the files it makes.
  case $name in
    make_telacct_log) args=(100) made=(HOSTS.DB TELVO.RAT BENCH.LOG) ;;
    make_outbox) args=(OUT.SND 1) made=(OUT.SND) ;;
    make_address_book) args=(BOOK 100) made=(BOOK) ;;
    catalog_generator) args=(F.CAT 10000) made=(F.CAT) ;;
    *) fail "$name: no case for this generator"; continue ;;
  esac
  work=$scratch/$name
  mkdir -p "$work/cwd" "$work/out"
  cd "$work/cwd"
  usage=$("$generator" --help)
  [[ $usage == "Usage: $name FOLDER "* ]] || fail "$name --help: $usage"
  expect "$name ../out --help" 0 "$usage" "" "$generator" ../out --help
  expect "$name ../out ${args[0]} --help" 0 "$usage" "" "$generator" ../out "${args[@]}" --help
  expect "$name -o ../out" 2 "" "$name: unknown option -o (see --help)" "$generator" -o ../out "${args[@]}"
  expect "$name without arguments" 2 "" "$usage" "$generator"
  expect "$name into a missing folder" 1 "" "$name: ../none: No such file or directory" \
    "$generator" ../none "${args[@]}"
  [[ -z $(ls -A . && ls -A ../out) ]] || fail "$name: refused runs wrote: $(ls -A . ../out)"

  # Each name taken in turn, by a file or by a dangling link: refused, and
  # nothing at all is written.
  for taken in "${made[@]}"; do
    for kind in file link; do
      rm -rf ../out && mkdir ../out
      if [[ $kind == file ]]; then printf 'keep\r\n' >"../out/$taken"; else ln -s ../elsewhere "../out/$taken"; fi
      before=$(listing ../out)
      expect "$name over a $kind $taken" 1 "" "$name: ../out/$taken: File exists" "$generator" ../out "${args[@]}"
      [[ $(listing ../out) == "$before" ]] || fail "$name over a $kind $taken: the folder changed"
      [[ ! -e ../elsewhere ]] || fail "$name wrote through the link $taken"
    done
  done

  # Another user's file in a shared folder (as root only): refused the same.
  if [[ $(id -u) == 0 ]] && command -v setpriv >/dev/null; then
    rm -rf ../out && mkdir ../out && chmod 1777 ../out "$work" "$work/cwd" "$scratch"
    printf 'root\r\n' >"../out/${made[-1]}"
    before=$(listing ../out)
    expect "$name as another user over a file of root" 1 "" "$name: ../out/${made[-1]}: File exists" \
      setpriv --reuid=65534 --regid=65534 --clear-groups "$generator" ../out "${args[@]}"
    [[ $(listing ../out) == "$before" ]] || fail "$name as another user: the folder changed"
  fi

  # A name that is not a plain file name.
  if [[ $name != make_telacct_log ]]; then
    rm -rf ../out && mkdir ../out
    expect "$name with a path for a name" 2 "" "$name: sub/${args[0]}: not a file name" \
      "$generator" ../out "sub/${args[0]}" "${args[@]:1}"
  fi

  # A run writes exactly its files into the folder, none into the current one.
  rm -rf ../out && mkdir ../out
  "$generator" ../out "${args[@]}" >/dev/null || fail "$name ${args[*]}: exit $?"
  [[ $(cd ../out && ls | sort) == $(printf '%s\n' "${made[@]}" | sort) ]] || fail "$name made: $(ls ../out)"
  for file in "${made[@]}"; do [[ -s ../out/$file ]] || fail "$name: $file is empty"; done
  [[ -z $(ls -A .) ]] || fail "$name wrote into the current folder"
  cd "$scratch"
done
((failures == 0)) || exit 1
echo "$# generators checked"

#!/usr/bin/env bash
# The shell completions propose the right words: for each of bash, zsh and
# fish, command lines completed in a folder of sample files (one of them
# named like a command substitution, which must stay a name) against the
# whole list of words offered.
#   packaging/completion_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
completion=$source/packaging/completion
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The shells keep nothing of the user's and leave nothing behind.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/config XDG_DATA_HOME=$scratch/home/data \
  XDG_STATE_HOME=$scratch/home/state XDG_CACHE_HOME=$scratch/home/cache
mkdir -p "$HOME" "$scratch/work" && cd "$scratch/work" || exit 1
mkdir sub
touch a.gif B.GIF 'with space.Gif' '$(touch PWNED).gif' c.txt feb-92.log JAN.LOG OUT.SND out.rep f.cat LIB.Cat \
  book.db USERID.CIS
files_before=$(ls -A)

# check SHELL LINE EXPECTED...: the words SHELL offers at the end of LINE,
# sorted, against EXPECTED.
check() {
  local shell=$1 line=$2
  shift 2
  local expected got
  expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
  got=$("${shell}_words" "$line" | LC_ALL=C sort)
  [[ $got == "$expected" ]] || fail "$shell: '$line' offers: $(tr '\n' ' ' <<<"$got")(expected: $(tr '\n' ' ' <<<"$expected"))"
}

# bash: the completion function run as bash's completion runs it.
bash_words() {
  bash --norc --noprofile -c '
    source "$1"
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$2 COMP_POINT=${#2}
    spec=$(complete -p "${COMP_WORDS[0]}") || exit 1
    function=${spec#*-F } function=${function%% *}
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' bash "$completion/telvo.bash" "$1"
}
check bash 'gifview ' --help --version /D /X a.gif B.GIF 'with space.Gif' '$(touch PWNED).gif' sub
check bash 'gifview a.gif ' /D /X a.gif B.GIF 'with space.Gif' '$(touch PWNED).gif' sub
check bash 'gifview --' --help --version
check bash 'gifview w' 'with space.Gif'
check bash 'telacct ' --help --version /R '?' '/?' --format=report --format=csv --format=json --log=- feb-92.log \
  JAN.LOG sub
check bash 'telacct /R ' /R '?' '/?' --format=report --format=csv --format=json --log=- feb-92.log JAN.LOG sub
check bash 'telacct --f' --format=report --format=csv --format=json
check bash 'outxlat ' --help --version OUT.SND sub
check bash 'outxlat OUT ' out.rep sub
check bash 'outxlat OUT out.rep '
check bash 'bookord ' --help --version book.db sub
check bash 'bookimp ' --help --version '?'
check bash 'bookimp x '  '?'
check bash 'libcut ' --help --version f.cat LIB.Cat sub
check bash 'libcut L' LIB.Cat

# zsh: an interactive zsh completes the line (zsh quotes what it offers).
if command -v zsh >/dev/null; then
  zsh_words() { timeout 60 zsh "$completion/zsh_matches.zsh" "$build/completion" "$1" | sed 's/\\\(.\)/\1/g'; }
  check zsh 'gifview ' --help --version /D /X a.gif B.GIF 'with space.Gif' '$(touch PWNED).gif' sub
  check zsh 'gifview a.gif ' /D /X a.gif B.GIF 'with space.Gif' '$(touch PWNED).gif' sub
  check zsh 'telacct ' --help --version /R '?' '/?' --format=report --format=csv --format=json --log=- feb-92.log \
    JAN.LOG sub
  check zsh 'outxlat OUT ' out.rep sub
  check zsh 'outxlat OUT out.rep '
  check zsh 'bookord ' --help --version book.db sub
  check zsh 'bookimp ' --help --version '?'
  check zsh 'libcut ' --help --version f.cat LIB.Cat sub
  check zsh 'GIFVIEW_ADAPTER=e' ega ega-mono et3000 et4000 everex everex-trident
  check zsh 'export GIFVIEW_ADAPTER=her' hercules hercules-plus
else
  fail "zsh is not installed (tools/packages.txt lists it)"
fi

# fish: `complete -C`, with the completion folders first (descriptions cut).
if command -v fish >/dev/null; then
  fish_words() {
    fish --no-config -c '
      set fish_function_path $argv[1] $fish_function_path
      set fish_complete_path $argv[1] $fish_complete_path
      source $argv[2]
      complete -C $argv[3]' "$completion/fish" "$build/completion/telvo-tools.fish" "$1" | sed 's/\t.*//; s|/$||'
  }
  check fish 'gifview ' /D /X a.gif B.GIF 'with space.Gif' '$(touch PWNED).gif' sub
  check fish 'gifview --' --help --version
  check fish 'gifview a.gif --'
  check fish 'telacct ' /R '?' '/?' feb-92.log JAN.LOG sub
  check fish 'telacct feb-92 --' --format --log
  check fish 'telacct --format=' --format=report --format=csv --format=json
  check fish 'telacct --log=f' --log=feb-92.log --log=f.cat  # a path as given: any file
  check fish 'outxlat ' OUT.SND sub
  check fish 'outxlat OUT ' out.rep sub
  check fish 'bookord ' book.db sub
  check fish 'bookimp ' '?'
  check fish 'libcut ' f.cat LIB.Cat sub
  check fish 'set -x GIFVIEW_ADAPTER e' ega ega-mono et3000 et4000 everex everex-trident
else
  fail "fish is not installed (tools/packages.txt lists it)"
fi

# The adapter names are the catalog's.
catalog=$("$build/tests/adapter_names" | LC_ALL=C sort | tr '\n' ' ')
[[ $catalog == *"ega "*"vga "* && $catalog == *"vesa-4k "* ]] || fail "adapter names: $catalog"
check zsh 'GIFVIEW_ADAPTER=' $catalog

[[ $(ls -A) == "$files_before" ]] || fail "completing changed the folder: $(ls -A)"
((failures == 0)) || exit 1
echo "completion checked"

#!/usr/bin/env zsh
# Prints the matches zsh's completion offers at the end of a command line,
# one a line: an interactive zsh in a pseudo-terminal, with the completion
# functions of FOLDER first on its fpath and compadd recording what is added.
#   zsh_matches.zsh FOLDER 'COMMAND LINE'
zmodload zsh/zpty || exit 1
folder=$1 line=$2
zpty z zsh -f -i
zpty -w z "PROMPT= RPROMPT= fpath=(${(q)folder} \$fpath)"
zpty -w z 'autoload -Uz compinit && compinit -u -D'
zpty -w z 'zstyle ":completion:*" list-separator ""; zstyle ":completion:*" insert-tab false'
zpty -w z 'compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
  local -a hits; builtin compadd -A hits "$@"
  local hit; for hit in $hits; do print -r -- "<mat""ch>$hit"; done
  builtin compadd "$@"
}'
zpty -w z 'end-of-matches() { print -r -- "<e""nd>"; }; comppostfuncs=(end-of-matches)'
# The markers are written in two pieces, so that the terminal's echo of the
# commands above never reads as one.
zpty -w z 'print -r -- "<rea""dy>"'
zpty -r z got '*<ready>*' || exit 1
zpty -n -w z "$line"$'\t'
out=
for (( tries = 0; tries < 200; tries++ )); do
  if zpty -r -t z chunk 2>/dev/null; then
    out+=$chunk
    [[ $out == *'<end>'* ]] && break
  else
    sleep 0.05
  fi
done
[[ -n $DEBUG ]] && print -r -- "$out" >&2
zpty -d z
out=${out//$'\r'/}
local -aU matches
local -a pieces=("${(@s:<match>:)out}")
local piece
# A match may follow the echoed command line on its line.
for piece in "${(@)pieces[2,-1]}"; do
  [[ $piece == *$'\n'* ]] && matches+=(${piece%%$'\n'*})
done
(( $#matches )) && print -rl -- $matches | LC_ALL=C sort

# bash completion for the Telvo tools: telacct, gifview, outxlat, bookord,
# bookimp and libcut. Options, and the files each program reads by their
# extension (in any letter case, as the programs match names).

# The folders and the files ending in one of the extensions that start with
# the word being completed, added to COMPREPLY.
_telvo_files() {
  local word=$1 name extension
  shift
  local IFS=$'\n'
  compopt -o filenames 2>/dev/null
  for name in $(compgen -f -- "$word"); do
    if [[ -d $name ]]; then
      COMPREPLY+=("$name")
      continue
    fi
    for extension; do
      if [[ ${name,,} == *."${extension,,}" ]]; then
        COMPREPLY+=("$name")
        break
      fi
    done
  done
}

_telvo() {
  local program=${1##*/} word=${COMP_WORDS[COMP_CWORD]} options extension
  COMPREPLY=()
  case $program in
    telacct) options='/R ? /? --format=report --format=csv --format=json --log=- --help --version' extension=LOG ;;
    gifview) options='/D /X --help --version' extension=GIF ;;
    outxlat) options='--help --version' extension=SND
      ((COMP_CWORD == 2)) && extension=REP
      ((COMP_CWORD > 2)) && return 0 ;;
    bookord) options='--help --version' extension=DB ;;
    bookimp) options='? --help --version' extension= ;;
    libcut) options='--help --version' extension=CAT ;;
    *) return ;;
  esac
  # --help and --version count only as the first argument.
  ((COMP_CWORD > 1)) && options=${options//--help --version/}
  local IFS=' '
  COMPREPLY=($(compgen -W "$options" -- "$word"))
  [[ -n $extension && $word != -* ]] && _telvo_files "$word" "$extension"
  return 0
}
complete -F _telvo telacct gifview outxlat bookord bookimp libcut


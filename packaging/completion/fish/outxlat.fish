# fish completion for outxlat (Telvo tools).
complete -c outxlat -f
complete -c outxlat -n __fish_is_first_arg -l help -d 'Show the syntax help'
complete -c outxlat -n __fish_is_first_arg -l version -d 'Show the version'
complete -c outxlat -n __fish_is_first_arg -a '(__telvo_files SND)'
complete -c outxlat -n '__fish_is_nth_token 2' -a '(__telvo_files REP)'

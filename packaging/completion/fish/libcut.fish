# fish completion for libcut (Telvo tools).
complete -c libcut -f
complete -c libcut -n __fish_is_first_arg -l help -d 'Show the syntax help'
complete -c libcut -n __fish_is_first_arg -l version -d 'Show the version'
complete -c libcut -a '(__telvo_files CAT)'

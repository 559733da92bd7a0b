# fish completion for bookord (Telvo tools).
complete -c bookord -f
complete -c bookord -n __fish_is_first_arg -l help -d 'Show the syntax help'
complete -c bookord -n __fish_is_first_arg -l version -d 'Show the version'
complete -c bookord -a '(__telvo_files DB)'

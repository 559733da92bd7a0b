# fish completion for bookimp (Telvo tools).
complete -c bookimp -f
complete -c bookimp -n __fish_is_first_arg -l help -d 'Show the syntax help'
complete -c bookimp -n __fish_is_first_arg -l version -d 'Show the version'
complete -c bookimp -n __fish_is_first_arg -a '\?' -d 'Show the syntax help'

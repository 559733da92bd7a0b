# fish completion for gifview (Telvo tools).
complete -c gifview -f
complete -c gifview -n __fish_is_first_arg -l help -d 'Show the syntax help'
complete -c gifview -n __fish_is_first_arg -l version -d 'Show the version'
complete -c gifview -a /D -d 'Show a 378 x 240 picture at its own size'
complete -c gifview -a /X -d 'Skip the super-VGA probe'
complete -c gifview -a '(__telvo_files GIF)'

# fish completion for telacct (Telvo tools).
complete -c telacct -f
complete -c telacct -n __fish_is_first_arg -l help -d 'Show the syntax help'
complete -c telacct -n __fish_is_first_arg -l version -d 'Show the version'
complete -c telacct -a /R -d 'Update the connect and communications charge rates'
complete -c telacct -a '\? /\?' -d 'Show the banner and the syntax help'
complete -c telacct -a '(__telvo_files LOG)'
complete -c telacct -l format -x -a 'report csv json' -d 'Print the totals as the report, CSV or JSON'
complete -c telacct -l log -r -F -d 'Read the log from FILE as given, or - for standard input'

# For the Telvo tools' fish completions: the folders, and the files ending in
# one of the extensions (in any letter case, as the programs match names),
# that start with the token being completed.
function __telvo_files
    set -l token (commandline -ct)
    for name in $token*
        if test -d $name
            echo $name/
        else if string match -qri -- '\.('(string join '|' $argv)')$' $name
            echo $name
        end
    end
end

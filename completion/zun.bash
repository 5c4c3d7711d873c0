# bash completion for the Zun tools.
#
# One script serves every tool: it is installed under each tool's name in
# bash-completion's completions directory, where it is loaded when that name
# is first completed. Zunasm, Zunak, Zunlis and Zunhill have their own rules; any other
# tool of the family is completed with the options that its --help lists and
# with file names.

# Adds the directories that start with $1.
_zun_add_directories()
{
    local IFS=$'\n' name
    for name in $(compgen -d -- "$1"); do
        COMPREPLY+=("$name")
    done
}

# Adds the files that start with $1 and end in $2.
_zun_add_files()
{
    local IFS=$'\n' name
    for name in $(compgen -f -- "$1"); do
        [[ $name == *"$2" && ! -d $name ]] && COMPREPLY+=("$name")
    done
}

# Adds program names as Zunak and Zunlis take them: the names of object files
# without their .obj suffix.
_zun_add_programs()
{
    local IFS=$'\n' name
    for name in $(compgen -f -- "$1"); do
        [[ $name == ?*.obj && ! -d $name ]] || continue
        name=${name%.obj}
        # A name that starts with "-" could be taken for an option.
        [[ $name == -* ]] && name=./$name
        COMPREPLY+=("$name")
    done
}

# Adds the words of $1 that start with $2.
_zun_add_words()
{
    local word
    while read -r word; do
        COMPREPLY+=("$word")
    done < <(compgen -W "$1" -- "$2")
}

# Zunak NAME [NAME2 [ROUNDS]], or --help or --version alone.
_zun_zunak()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    compopt -o filenames 2>/dev/null
    case $COMP_CWORD in
        1)
            [[ $cur == -* ]] && _zun_add_words '--help --version' "$cur"
            _zun_add_programs "$cur"
            _zun_add_directories "$cur"
            ;;
        2)
            _zun_add_programs "$cur"
            _zun_add_directories "$cur"
            ;;
    esac
}

# Zunlis NAME [START], or --help or --version alone.
_zun_zunlis()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    compopt -o filenames 2>/dev/null
    if ((COMP_CWORD == 1)); then
        [[ $cur == -* ]] && _zun_add_words '--help --version' "$cur"
        _zun_add_programs "$cur"
        _zun_add_directories "$cur"
    fi
}

# Zunasm [--hill NAME] [-s CORESIZE] [-D NAME=VALUE]... [--hill-arithmetic] SOURCE [OUTPUT]
_zun_zunasm()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    compopt -o filenames 2>/dev/null
    [[ $prev == -s || $prev == -D || $prev == --core-size ]] && return
    if [[ $prev == --hill ]]; then
        _zun_add_words '88 94nop 94 tiny nano lp 94x' "$cur"
        return
    fi

    # Count the names before the current word, as Zunasm reads them.
    local i word names=0 options=1
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((options)) && [[ $word == -- ]]; then
            options=0
        elif ((options)) && [[ $word == -s || $word == -D || $word == --core-size || $word == --hill ]]; then
            ((i++))
        elif ! ((options)) || [[ $word != -?* ]]; then
            ((names++))
        fi
    done

    if ((options)) && [[ $cur == -* ]]; then
        _zun_add_words '--hill -s --core-size -D --hill-arithmetic --print -h --help --version --' "$cur"
    elif ((names == 0)); then
        _zun_add_files "$cur" .red
        _zun_add_directories "$cur"
    elif ((names == 1)); then
        _zun_add_programs "$cur"
        _zun_add_directories "$cur"
    fi
}

# Zunhill COMMAND [OPTIONS]: the command first, then its options; --hill
# takes a settings row, --db and --to any file, submit's FILE a source and
# import's DIR a folder.
_zun_zunhill()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    compopt -o filenames 2>/dev/null
    if ((COMP_CWORD == 1)); then
        _zun_add_words 'init serve submit token remove import backup --help --version' "$cur"
        return
    fi
    local limits='--max-source --per-minute --queue-length'
    case $prev in
        --hill)
            _zun_add_words '88 94nop 94 tiny nano lp 94x' "$cur"
            return
            ;;
        --db | --to)
            _zun_add_files "$cur" ''
            _zun_add_directories "$cur"
            return
            ;;
        --size | --rounds | --title | --seed | --listen | --threads | --url | --token | --wait | --max-source | \
            --per-minute | --queue-length | --connections | --per-address | --replay-cache | --author | --warrior)
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        case ${COMP_WORDS[1]} in
            init) _zun_add_words "--db --hill --size --rounds --title --seed --hill-arithmetic $limits --help" "$cur" ;;
            serve) _zun_add_words "--db --listen --threads --connections --per-address --replay-cache $limits --help" "$cur" ;;
            submit) _zun_add_words '--url --token --wait --help' "$cur" ;;
            token) _zun_add_words '--db --author --help' "$cur" ;;
            remove) _zun_add_words '--db --warrior --help' "$cur" ;;
            import) _zun_add_words '--db --threads --help' "$cur" ;;
            backup) _zun_add_words '--db --to --help' "$cur" ;;
        esac
    elif [[ ${COMP_WORDS[1]} == submit ]]; then
        _zun_add_files "$cur" .red
        _zun_add_directories "$cur"
    elif [[ ${COMP_WORDS[1]} == import ]]; then
        _zun_add_directories "$cur"
    fi
}

# Any other tool: the options that `TOOL --help` lists, else file names.
_zun_other()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    compopt -o filenames 2>/dev/null
    if [[ $cur == -* ]]; then
        local options
        options=$("$1" --help 2>/dev/null |
            grep -oE -- '(^|[[:space:],[])--?[A-Za-z0-9][-A-Za-z0-9]*' |
            sed -E 's/^[[:space:],[]+//')
        _zun_add_words "$options" "$cur"
    else
        _zun_add_files "$cur" ''
        _zun_add_directories "$cur"
    fi
}

complete -F _zun_zunasm Zunasm
complete -F _zun_zunak Zunak
complete -F _zun_zunlis Zunlis
complete -F _zun_zunhill Zunhill

_zun_command=${BASH_SOURCE[0]##*/}
case $_zun_command in
    Zunasm | Zunak | Zunlis | Zunhill | *.bash) ;;
    *) complete -F _zun_other "$_zun_command" ;;
esac
unset _zun_command

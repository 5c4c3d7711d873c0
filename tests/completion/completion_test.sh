#!/usr/bin/env bash
# Completes command lines of the tools with the bash completion script in a
# directory of sample files and compares the whole list of candidates.
# Usage: completion_test.sh COMPLETION_SCRIPT
set -u

script=$(realpath "$1")
work=$(mktemp -d)
tools=$(mktemp -d)
trap 'rm -rf "$work" "$tools"' EXIT
cd "$work" || exit 1

mkdir sub
touch alpha.obj alpha.map beta.obj prog.red notes.txt sub/gamma.obj -- --help.obj
mkdir dir.obj
# A newer tool of the family, known to the script only through its --help.
cat >"$tools/Zuntool" <<'TOOL'
#!/bin/sh
echo "Usage: Zuntool [OPTIONS] NAME..."
echo "  -r, --rounds N   rounds per pair"
echo "  --json           [--csv] write results as JSON"
TOOL
chmod +x "$tools/Zuntool"
# bash-completion loads the script under the tool's name.
mkdir "$tools/completions" && cp "$script" "$tools/completions/Zuntool"

# shellcheck source=/dev/null
source "$script"
# shellcheck source=/dev/null
source "$tools/completions/Zuntool"
PATH=$tools:$PATH

failures=0

# check LINE EXPECTED: completes the last word of LINE (a trailing space
# starts a new, empty word) and compares the sorted candidates with EXPECTED,
# one per line, separated by "|".
check() {
    local line=$1 expected=$2
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    local function
    function=$(complete -p "${COMP_WORDS[0]}" 2>/dev/null | sed -E 's/.*-F ([^ ]+) .*/\1/')
    COMPREPLY=()
    if [[ -n $function ]]; then
        "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    fi
    local actual
    actual=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort -u | paste -sd '|')
    if [[ $actual != "$expected" ]]; then
        echo "FAIL: '$line'"
        echo "  expected: $expected"
        echo "  actual:   $actual"
        failures=$((failures + 1))
    fi
}

# Zunak and Zunlis take object files without .obj; names that start with "-"
# are offered with ./ in front; directories lead further.
check "Zunak " "./--help|alpha|beta|dir.obj|sub"
check "Zunak a" "alpha"
check "Zunak sub/" "sub/gamma"
check "Zunak --" "--help|--version|./--help"
check "Zunak --v" "--version"
check "Zunak alpha " "./--help|alpha|beta|dir.obj|sub"
check "Zunak alpha beta " ""
check "Zunlis " "./--help|alpha|beta|dir.obj|sub"
check "Zunlis -" "--help|--version|./--help"
check "Zunlis alpha " ""

# Zunasm: options, sources ending in .red, then the output's program name.
check "Zunasm -" "--|--core-size|--help|--hill|--hill-arithmetic|--print|--version|-D|-h|-s"
check "Zunasm --hill " "88|94|94nop|94x|lp|nano|tiny"
check "Zunasm --hill t" "tiny"
check "Zunasm --hill tiny " "dir.obj|prog.red|sub"
check "Zunasm --core-size " ""
check "Zunasm --core-size 800 prog.red " "./--help|alpha|beta|dir.obj|sub"
check "Zunasm " "dir.obj|prog.red|sub"
check "Zunasm -s " ""
check "Zunasm -s 200 " "dir.obj|prog.red|sub"
check "Zunasm -D " ""
check "Zunasm -D X=1 -DY p" "prog.red"
check "Zunasm -s200 p" "prog.red"
check "Zunasm prog.red " "./--help|alpha|beta|dir.obj|sub"
check "Zunasm prog.red out " ""
check "Zunasm -- -" ""

# Zunhill: its commands, then each command's options and values.
check "Zunhill " "--help|--version|backup|import|init|remove|serve|submit|token"
check "Zunhill s" "serve|submit"
check "Zunhill serve --" "--connections|--db|--help|--listen|--max-source|--per-address|--per-minute|--queue-length|--replay-cache|--threads"
check "Zunhill token --" "--author|--db|--help"
check "Zunhill remove --" "--db|--help|--warrior"
check "Zunhill backup --" "--db|--help|--to"
check "Zunhill import " "dir.obj|sub"
check "Zunhill init --hi" "--hill|--hill-arithmetic"
check "Zunhill init --hill n" "nano"
check "Zunhill init --db " "--help.obj|alpha.map|alpha.obj|beta.obj|dir.obj|notes.txt|prog.red|sub"
check "Zunhill init --size " ""
check "Zunhill submit --url http://h " "dir.obj|prog.red|sub"
check "Zunhill submit --t" "--token"

# Other tools: the options that their --help lists, and every file.
check "Zuntool --" "--csv|--json|--rounds"
check "Zuntool -" "--csv|--json|--rounds|-r"
check "Zuntool n" "notes.txt"

if ((failures > 0)); then
    echo "$failures completion(s) differ"
    exit 1
fi
echo "all completions as expected"

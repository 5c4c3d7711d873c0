#!/usr/bin/env bash
# Completes command lines of the tools with the bash completion script in a
# directory of sample files and compares the whole list of candidates.
# Usage: completion_test.sh COMPLETION_SCRIPT BIN_DIR
# (BIN_DIR holds the built tools, whose options and hills are completed.)
set -u

script=$(realpath "$1")
bin=$(realpath "$2")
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

# The tools that read their options with CLI11 are completed from their --help.
for tool in Zuntour Zunopt Zunwatch; do
    cp "$script" "$tools/completions/$tool"
done

# shellcheck source=/dev/null
source "$script"
for tool in Zuntool Zuntour Zunopt Zunwatch; do
    # shellcheck source=/dev/null
    source "$tools/completions/$tool"
done
PATH=$tools:$bin:$PATH

# The rows of the settings table, as a tool names them when --hill is not one.
hills=$(Zuntour --hill '?' a.red b.red 2>&1 | sed -nE 's/.* is not one of (.*)$/\1/p' | sed 's/, /\n/g' |
    LC_ALL=C sort | paste -sd '|')
[[ $hills == *"|94nop|"* ]] || { echo "FAIL: no hill names from Zuntour: '$hills'"; exit 1; }
# Those that Zuntour plays: the others hold battles of many warriors.
touch a.red b.red
duels=$(for hill in ${hills//|/ }; do
    Zuntour --hill "$hill" --rounds 1 a.red b.red 2>&1 | grep -q 'many warriors' || echo "$hill"
done | paste -sd '|')
rm a.red b.red
[[ $duels != "$hills" && $duels == *"|94nop|"* ]] || { echo "FAIL: no rows of two warriors: '$duels'"; exit 1; }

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
    # Sorted, not merged: a candidate offered twice is a fault.
    actual=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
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
check "Zunasm -" "--|--c-arithmetic|--check|--core-size|--help|--hill|--hill-arithmetic|--load-file|--print|--version|-D|-h|-s"
check "Zunasm --hill " "$hills"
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
check "Zunasm --load-file " "--help.obj|alpha.map|alpha.obj|beta.obj|dir.obj|notes.txt|prog.red|sub"
check "Zunasm --load-file out.rc p" "prog.red"
check "Zunasm --load-file out.rc prog.red " ""
check "Zunasm --check prog.red " ""

# Zunhill: its commands, then each command's options and values.
check "Zunhill " "--help|--version|backup|import|init|remove|serve|submit|token"
check "Zunhill s" "serve|submit"
check "Zunhill serve --" "--connections|--db|--help|--listen|--max-source|--per-address|--per-minute|--queue-length|--replay-cache|--threads"
check "Zunhill token --" "--author|--db|--help"
check "Zunhill remove --" "--db|--help|--warrior"
check "Zunhill backup --" "--db|--help|--to"
check "Zunhill import " "dir.obj|sub"
check "Zunhill init --hi" "--hill|--hill-arithmetic"
check "Zunhill init --hill " "$duels"
check "Zunhill init --hill n" "nano"
check "Zunhill init --db " "--help.obj|alpha.map|alpha.obj|beta.obj|dir.obj|notes.txt|prog.red|sub"
check "Zunhill init --size " ""
check "Zunhill submit --url http://h " "dir.obj|prog.red|sub"
check "Zunhill submit --t" "--token"

# Zuntour, Zunopt and Zunwatch: the hills after --hill, each option once.
for tool in Zuntour Zunopt Zunwatch; do
    check "$tool --hill " "$duels"
    check "$tool --hill t" "tiny"
    check "$tool --hill = t" "tiny"
    check "$tool --hi" "--hill|--hill-arithmetic"
    check "$tool --hill 94 --c-a" "--c-arithmetic"
done
check "Zuntour --hill 94 " "--help.obj|alpha.map|alpha.obj|beta.obj|dir.obj|notes.txt|prog.red|sub"

# Other tools: the options that their --help lists, and every file.
check "Zuntool --" "--csv|--json|--rounds"
check "Zuntool -" "--csv|--json|--rounds|-r"
check "Zuntool n" "notes.txt"

if ((failures > 0)); then
    echo "$failures completion(s) differ"
    exit 1
fi
echo "all completions as expected"

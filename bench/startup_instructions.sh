#!/usr/bin/env bash
# Where the instructions of a start-up run of Zunwatch go: one round of an imp
# against itself by the rules of a hill, its page written to a file, counted
# with valgrind's callgrind and given by function (each function's own
# instructions, not those of what it calls), per step of the round. Unlike a
# time, these figures do not move with the machine's load.
#
#   bench/startup_instructions.sh [TOP]      (TOP functions of each program, default 8)
#
# Environment: BINS, a space-separated list of directories that hold Zunwatch
# (default build/default/bin), and HILL (default 94nop). Prints CSV on
# standard output:
#   program,function,instructions,per_step
# program being the position of its directory in BINS (1, 2, ...); the
# function "total" is the whole process.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
top="${1:-8}"
read -r -a bins <<<"${BINS:-$repo/build/default/bin}"
hill="${HILL:-94nop}"
imp="$repo/examples/bench/imp.red"
if ! command -v valgrind >/dev/null || ! command -v callgrind_annotate >/dev/null; then
  echo "startup_instructions.sh: needs valgrind and callgrind_annotate" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "program,function,instructions,per_step"
for index in "${!bins[@]}"; do
  bin="${bins[$index]}"
  if [[ ! -x "$bin/Zunwatch" ]]; then
    echo "startup_instructions.sh: $bin/Zunwatch is missing; build it with: cmake --workflow --preset default" >&2
    exit 1
  fi
  valgrind --tool=callgrind --callgrind-out-file="$work/out" \
    "$bin/Zunwatch" --hill "$hill" --seed 1 "$imp" "$imp" -o "$work/page.html" >/dev/null 2>"$work/stderr" ||
    { cat "$work/stderr" >&2; exit 1; }
  # The page names the steps of its round.
  steps="$(grep -o '"steps":[0-9]*' "$work/page.html" | head -n 1 | cut -d: -f2)"
  total="$(awk '/^summary:/ { print $2 }' "$work/out")"
  awk -v p="$((index + 1))" -v t="$total" -v s="$steps" 'BEGIN { printf "%s,total,%s,%.1f\n", p, t, t / s }'
  # Lines "COUNT (PERCENT)  FILE:FUNCTION [OBJECT]", the largest first.
  callgrind_annotate "$work/out" 2>/dev/null | awk '/^ *[0-9,]+ +\(/ && !/PROGRAM TOTALS/' | head -n "$top" |
    while read -r count _ name; do
      name="${name#*:}"
      name="${name% \[*}"
      name="${name//,/;}"
      awk -v p="$((index + 1))" -v f="$name" -v c="${count//,/}" -v s="$steps" \
        'BEGIN { printf "%s,%s,%s,%.1f\n", p, f, c, c / s }'
    done
done

#!/usr/bin/env bash
# Start-up: the wall-clock time of a whole process that plays one round of an
# imp against itself, as hill evaluations and evolvers start the tools
# thousands of times: Zunak on the object files, Zuntour and Zunwatch by the
# rules of a hill (94nop, and zunak: Zunak's rules, which builds from before
# that row had its name call 88). Zunwatch also writes its page to standard
# output, which shows what publishing the page as a file costs (it is synced
# to the disk before it is renamed into place).
#
#   bench/startup.sh [RUNS]
#
# Each pass runs every command once, one after the other, so that all see the
# machine in the same state; RUNS (default 51) passes are made and the report
# gives the median, the fastest and the slowest of each command. Every run is
# pinned to the processor that BENCH_CPU names (default the last one); the
# time of starting a process from the shell is counted alike for every
# command, and /bin/true shows how much it is.
#
# Environment: BINS, a space-separated list of directories that hold Zunasm,
# Zunak, Zuntour and Zunwatch (a build kept from before a change beside the
# current one, say; default build/default/bin). Prints CSV on standard output:
#   program,command,median_ms,fastest_ms,slowest_ms
# program being the position of its directory in BINS (1, 2, ...).
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-51}"
read -r -a bins <<<"${BINS:-$repo/build/default/bin}"
imp="$repo/examples/bench/imp.red"
cpu="${BENCH_CPU:-$(($(nproc) - 1))}"

for bin in "${bins[@]}"; do
  for tool in Zunasm Zunak Zuntour Zunwatch; do
    if [[ ! -x "$bin/$tool" ]]; then
      echo "startup.sh: $bin/$tool is missing; build it with: cmake --workflow --preset default" >&2
      exit 1
    fi
  done
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"${bins[0]}/Zunasm" "$imp" "$work/imp" >/dev/null

commands=(true zunak tour94nop tourzunak watch94nop watchzunak watch94nopstdout watchzunakstdout)
# The command line of one command ($2) of the tools in directory $1.
command_line() {
  local zunak=zunak
  if ! "$1/Zuntour" --help | grep -q "zunak"; then
    zunak=88
  fi
  case "$2" in
    true) echo "/bin/true" ;;
    zunak) echo "$1/Zunak $work/imp $work/imp 1" ;;
    tour94nop) echo "$1/Zuntour --hill 94nop --rounds 1 $imp $imp" ;;
    tourzunak) echo "$1/Zuntour --hill $zunak --rounds 1 $imp $imp" ;;
    watch94nop) echo "$1/Zunwatch --hill 94nop $imp $imp -o $work/page.html" ;;
    watchzunak) echo "$1/Zunwatch --hill $zunak $imp $imp -o $work/page.html" ;;
    watch94nopstdout) echo "$1/Zunwatch --hill 94nop $imp $imp -o - --quiet" ;;
    watchzunakstdout) echo "$1/Zunwatch --hill $zunak $imp $imp -o - --quiet" ;;
  esac
}

# One pass, run in a shell pinned to the processor: a line "INDEX,COMMAND,MS"
# for every command of every directory.
pass() {
  local index command line start end
  for command in "${commands[@]}"; do
    for index in "${!bins[@]}"; do
      line="$(command_line "${bins[$index]}" "$command")"
      start="$EPOCHREALTIME"
      # shellcheck disable=SC2086 # a command line
      $line >/dev/null 2>"$work/stderr" || { echo "startup.sh: $line failed:" >&2; cat "$work/stderr" >&2; exit 1; }
      end="$EPOCHREALTIME"
      echo "$((index + 1)),$command,$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) * 1000 }')"
    done
  done
}

# Every pass runs in a shell of its own, pinned to the processor.
: >"$work/times"
export -f pass command_line
export work imp
for ((run = 1; run <= runs; run++)); do
  # shellcheck disable=SC2016 # expanded by the pinned shell
  BINS_LIST="${bins[*]}" COMMANDS_LIST="${commands[*]}" taskset -c "$cpu" bash -c '
    read -r -a bins <<<"$BINS_LIST"; read -r -a commands <<<"$COMMANDS_LIST"; pass' >>"$work/times"
done

echo "program,command,median_ms,fastest_ms,slowest_ms"
for index in "${!bins[@]}"; do
  for command in "${commands[@]}"; do
    awk -F, -v p="$((index + 1))" -v c="$command" '$1 == p && $2 == c { print $3 }' "$work/times" | sort -g |
      awk -v key="$((index + 1)),$command" '{ v[NR] = $1 }
        END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%s,%.3f,%.3f,%.3f\n", key, m, v[1], v[NR] }'
  done
done

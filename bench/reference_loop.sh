# shellcheck shell=bash
# Shared by the benchmark scripts that set a command's rate beside the
# reference loop's: sourced once the script has checked its programs, with
# $source naming the reference loop's C file.
#
# Makes the scratch folder $work (removed on exit), builds the reference
# loop into $work/tight_loop and pins every run to BENCH_CPU (default the
# last processor); then gives cpu_seconds, reference_rate and median.

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
reference="$work/tight_loop"
# shellcheck disable=SC2154 # set by the script that sources this file
cc -O2 -o "$reference" "$source"
cpu="${BENCH_CPU:-$(($(nproc) - 1))}"
pin=(taskset -c "$cpu")
reference_rounds=2000

# CPU seconds (user + system) of a command; its standard output goes to $work/out.
cpu_seconds() {
  local TIMEFORMAT='%3U %3S'
  { time "${pin[@]}" "$@" >"$work/out"; } 2>&1 | awk '{ print $1 + $2 }'
}

# Instructions per CPU second of the reference loop, now.
reference_rate() {
  local seconds executed
  seconds="$(cpu_seconds "$reference" tight "$reference_rounds" 80001)"
  executed="$("$reference" tight 1 80001 | awk '{ print $2 }')"
  awk -v e="$executed" -v r="$reference_rounds" -v s="$seconds" 'BEGIN { printf "%.6g\n", e * r / s }'
}

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

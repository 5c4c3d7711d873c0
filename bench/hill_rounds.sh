#!/usr/bin/env bash
# The '94 battles as a user runs them: Zuntour --hill 94nop on one thread,
# per round, beside the reference loop in the same run, and the spread of
# repeated runs of one command.
#
#   bench/hill_rounds.sh [REFERENCE.c] [REPEATS]
#
# Workloads, from the samples: an imp against itself
# (examples/bench/imp.red), the stone (examples/94/stone.red) against
# itself, the paper (examples/94/paper.red) against itself and the paper
# against the stone, 800 rounds each from --placement-seed 1134. Each repeat
# runs the reference loop (../shared/bench/tight_loop.c beside the checkout
# by default) and then each Zuntour in the list, one after the other, so
# that all see the machine in the same state; REPEATS (default 10) such
# passes are made.
#
# Environment: ZUNTOURS, a space-separated list of Zuntour programs (a build
# kept from before a change beside the current one, say; default
# build/default/bin/Zuntour); BENCH_CPU, the processor that every run is
# pinned to (default the last).
#
# Prints CSV on standard output:
#   program,workload,ms_per_round,ratio,fastest_s,slowest_s,spread
# with the medians of the repeats: the milliseconds of CPU time per round,
# the rate of executed instructions over the reference loop's rate in the
# same pass, and the fastest and slowest CPU time of the command and their
# spread (slowest / fastest - 1).
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
source="${1:-$repo/../shared/bench/tight_loop.c}"
repeats="${2:-10}"
read -r -a zuntours <<<"${ZUNTOURS:-$repo/build/default/bin/Zuntour}"
rounds=800
examples="$repo/examples"
workloads=(imp stone paper paper_vs_stone)
declare -A warriors=(
  [imp]="$examples/bench/imp.red $examples/bench/imp.red"
  [stone]="$examples/94/stone.red $examples/94/stone.red"
  [paper]="$examples/94/paper.red $examples/94/paper.red"
  [paper_vs_stone]="$examples/94/paper.red $examples/94/stone.red"
)

if [[ ! -f "$source" ]]; then
  echo "hill_rounds.sh: no reference loop at $source" >&2
  exit 1
fi
for zuntour in "${zuntours[@]}"; do
  if [[ ! -x "$zuntour" ]]; then
    echo "hill_rounds.sh: $zuntour is missing; build it with: cmake --workflow --preset default" >&2
    exit 1
  fi
done
# shellcheck source=bench/reference_loop.sh
source "$repo/bench/reference_loop.sh"

declare -A times ratios
for ((repeat = 1; repeat <= repeats; repeat++)); do
  for workload in "${workloads[@]}"; do
    reference_now="$(reference_rate)"
    for index in "${!zuntours[@]}"; do
      # shellcheck disable=SC2086 # two file names
      seconds="$(cpu_seconds "${zuntours[$index]}" --hill 94nop --placement-seed 1134 --seed 1 --threads 1 \
        --rounds "$rounds" --quiet ${warriors[$workload]})"
      executed="$(awk '/ instructions in / { print $3 }' "$work/out")"
      key="$((index + 1)),$workload"
      times[$key]+="$seconds"$'\n'
      ratios[$key]+="$(awk -v e="$executed" -v s="$seconds" -v r="$reference_now" 'BEGIN { printf "%.4f", e / s / r }')"$'\n'
    done
  done
  echo "hill_rounds.sh: repeat $repeat of $repeats done" >&2
done

echo "program,workload,ms_per_round,ratio,fastest_s,slowest_s,spread"
for index in "${!zuntours[@]}"; do
  for workload in "${workloads[@]}"; do
    key="$((index + 1)),$workload"
    all="$(printf '%s' "${times[$key]}")"
    fastest="$(sort -g <<<"$all" | head -1)"
    slowest="$(sort -g <<<"$all" | tail -1)"
    echo "$key,$(median <<<"$all" | awk -v r="$rounds" '{ printf "%.3f", $1 * 1000 / r }'),$(printf '%s' "${ratios[$key]}" | median),$fastest,$slowest,$(awk -v a="$fastest" -v b="$slowest" 'BEGIN { printf "%.3f", b / a - 1 }')"
  done
done

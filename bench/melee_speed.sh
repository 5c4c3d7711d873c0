#!/usr/bin/env bash
# Battles of many warriors as a user runs them: Zuntour --melee --hill 94nop
# on one thread, beside the reference loop and the same warriors' duels in
# the same run.
#
#   bench/melee_speed.sh [REFERENCE.c] [REPEATS]
#
# Workloads: ten imps (examples/bench/imp.red) in one battle; ten warriors
# of the classic kinds from examples/ (papers, stones, scanners, imps) in one
# battle, and the same ten in a round robin of duels; 36 warriors (those ten
# and more of the samples, repeated) in one battle and in a round robin.
# Each repeat runs the reference loop (../shared/bench/tight_loop.c beside
# the checkout by default) and then every workload; REPEATS (default 5).
#
# Environment: ZUNTOUR (default build/default/bin/Zuntour); BENCH_CPU, the
# processor that every run is pinned to (default the last).
#
# Prints CSV on standard output: workload,instructions_per_second,ratio
# with the medians of the repeats: executed instructions per second of CPU
# time and their ratio to the reference loop's rate in the same repeat.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
source="${1:-$repo/../shared/bench/tight_loop.c}"
repeats="${2:-5}"
zuntour="${ZUNTOUR:-$repo/build/default/bin/Zuntour}"
e="$repo/examples"
if [[ ! -f "$source" ]]; then
  echo "melee_speed.sh: no reference loop at $source" >&2
  exit 1
fi
if [[ ! -x "$zuntour" ]]; then
  echo "melee_speed.sh: $zuntour is missing; build it with: cmake --workflow --preset default" >&2
  exit 1
fi
imps=""
for _ in 1 2 3 4 5 6 7 8 9 10; do imps+=" $e/bench/imp.red"; done
ten="$e/94/paper.red $e/94/stone.red $e/bench/imp.red $e/bench/clear.red $e/bomber.red $e/scanner.red \
$e/94/lantern.red $e/stepper.red $e/splitter.red $e/runner.red"
many="$ten $ten $ten $e/94/paper.red $e/94/stone.red $e/bench/imp.red $e/bomber.red $e/scanner.red $e/stepper.red"
workloads=(imps_melee ten_melee ten_duels many_melee many_duels)
declare -A commands=(
  [imps_melee]="--melee --rounds 100$imps"
  [ten_melee]="--melee --rounds 400 $ten"
  [ten_duels]="--rounds 20 $ten"
  [many_melee]="--melee --rounds 100 $many"
  [many_duels]="--rounds 2 $many"
)

# shellcheck source=bench/reference_loop.sh
source "$repo/bench/reference_loop.sh"

declare -A rates ratios
for ((repeat = 1; repeat <= repeats; repeat++)); do
  reference_now="$(reference_rate)"
  for workload in "${workloads[@]}"; do
    # shellcheck disable=SC2086 # options and file names
    seconds="$(cpu_seconds "$zuntour" --hill 94nop --seed 1 --threads 1 --quiet ${commands[$workload]})"
    executed="$(awk '/ instructions in / { print $3 }' "$work/out")"
    rates[$workload]+="$(awk -v e="$executed" -v s="$seconds" 'BEGIN { printf "%.0f", e / s }')"$'\n'
    ratios[$workload]+="$(awk -v e="$executed" -v s="$seconds" -v r="$reference_now" 'BEGIN { printf "%.4f", e / s / r }')"$'\n'
  done
  echo "melee_speed.sh: repeat $repeat of $repeats done" >&2
done

echo "workload,instructions_per_second,ratio"
for workload in "${workloads[@]}"; do
  echo "$workload,$(printf '%s' "${rates[$workload]}" | median),$(printf '%s' "${ratios[$workload]}" | median)"
done

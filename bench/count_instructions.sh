#!/usr/bin/env bash
# Counts the machine instructions that the engine spends per executed
# instruction of every workload, with valgrind's callgrind: the difference of
# two runs of engine_rounds with different round counts, divided by the
# difference of the instructions they executed, so that start-up and
# set-up cancel out. Unlike a rate, this figure does not move with the
# machine's load.
#
#   bench/count_instructions.sh [ROUNDS]      (ROUNDS for the shorter run, default 10)
#
# Prints CSV on standard output: workload,machine_instructions_per_instruction.
# Needs valgrind and the benchmarks built: cmake --workflow --preset bench.
# ENGINE_ROUNDS names another engine_rounds to count (a build kept from
# before a change, say), WORKLOADS a space-separated list of workloads to
# count instead of all.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-10}"
rounds_long=$((rounds * 3))
rounds_tool="${ENGINE_ROUNDS:-$repo/build/bench/bench/engine_rounds}"
read -r -a workloads <<<"${WORKLOADS:-Imps BoxedDwarfs Papers ScannerAgainstDwarf Splitters ImpsInLargestCore PaperVsPaper PaperVsStone Imps94 Stones94 Papers94 ScannerAgainstImp94 PaperVsStone94}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

if [[ ! -x "$rounds_tool" ]]; then
  echo "count_instructions.sh: $rounds_tool is missing; build it with: cmake --workflow --preset bench" >&2
  exit 1
fi

# Prints "machine-instructions executed" of one run.
count() {
  valgrind --tool=callgrind --callgrind-out-file="$scratch/out" "$rounds_tool" "$1" "$2" >"$scratch/stdout" 2>/dev/null
  echo "$(awk '/^summary:/ { print $2 }' "$scratch/out") $(awk '/^executed/ { print $2 }' "$scratch/stdout")"
}

echo "workload,machine_instructions_per_instruction"
for workload in "${workloads[@]}"; do
  read -r short_machine short_executed <<<"$(count "$workload" "$rounds")"
  read -r long_machine long_executed <<<"$(count "$workload" "$rounds_long")"
  awk -v w="$workload" -v m1="$short_machine" -v e1="$short_executed" -v m2="$long_machine" -v e2="$long_executed" \
    'BEGIN { printf "%s,%.2f\n", w, (m2 - m1) / (e2 - e1) }'
done

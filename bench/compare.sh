#!/usr/bin/env bash
# Measures the engine's speed on every workload of engine_bench as a ratio to
# a reference loop, the least work that one step of two imps can cost.
#
#   bench/compare.sh [REFERENCE.c] [REPEATS]
#
# REFERENCE.c (default ../shared/bench/tight_loop.c beside the checkout) is
# compiled into the bench build. Each repeat runs the reference and then one
# workload, alternately, so that both see the machine in the same state; the
# ratio of a workload is its rate over the rate of the reference run just
# before it, and the report gives the median of the repeats. Both rates count
# executed instructions per second of CPU time.
#
# Both run pinned to one processor, the last one or the one that the
# environment variable BENCH_CPU names: processors of a virtual machine can
# differ in speed by a third, and a ratio of rates measured on two of them
# would mean nothing.
#
# Prints CSV on standard output: workload,instructions_per_second,ratio
# (medians). Needs the benchmarks built: cmake --workflow --preset bench.
#
# ENGINE_BENCHES, a space-separated list of engine_bench programs (a build
# kept from before a change beside the current one, say), measures each of
# them in every repeat, one after the other, each after its own reference
# run; the workload column then reads NAME:WORKLOAD, NAME being the
# position in the list (1, 2, ...). WORKLOADS, a space-separated list,
# measures those workloads instead of all.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
source="${1:-$repo/../shared/bench/tight_loop.c}"
repeats="${2:-5}"
build="$repo/build/bench"
read -r -a benches <<<"${ENGINE_BENCHES:-$build/bench/engine_bench}"
reference="$build/bench/tight_loop"
reference_rounds=2000  # 160 million executions, about half a second
read -r -a workloads <<<"${WORKLOADS:-Imps BoxedDwarfs Papers ScannerAgainstDwarf Splitters ImpsInLargestCoreTouched PaperVsPaper PaperVsStone Imps94 Stones94 Papers94 ScannerAgainstImp94 PaperVsStone94}"

if [[ ! -f "$source" ]]; then
  echo "compare.sh: no reference loop at $source" >&2
  exit 1
fi
for bench in "${benches[@]}"; do
  if [[ ! -x "$bench" ]]; then
    echo "compare.sh: $bench is missing; build it with: cmake --workflow --preset bench" >&2
    exit 1
  fi
done
mkdir -p "$(dirname "$reference")"
cc -O2 -o "$reference" "$source"
cpu="${BENCH_CPU:-$(($(nproc) - 1))}"
pin=(taskset -c "$cpu")

# Executions per CPU second of one reference run.
reference_rate() {
  local out seconds executed
  local TIMEFORMAT='%3U %3S'
  out="$({ time "${pin[@]}" "$reference" tight "$reference_rounds" 80001 >/dev/null; } 2>&1)"
  seconds="$(awk '{ print $1 + $2 }' <<<"$out")"
  executed="$("$reference" tight 1 80001 | awk '{ print $2 }')"
  awk -v e="$executed" -v r="$reference_rounds" -v s="$seconds" 'BEGIN { printf "%.6g\n", e * r / s }'
}

# Instructions per second of one workload ($2) by one engine_bench ($1).
engine_rate() {
  "${pin[@]}" "$1" --benchmark_filter="^BM_$2\$" --benchmark_min_time=0.5 --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "\"instructions/s\"") column = i; next }
             { print $column }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The name of a workload in the report: with several engine_bench programs,
# prefixed by the program's position in the list.
label() { if ((${#benches[@]} > 1)); then echo "$(($1 + 1)):$2"; else echo "$2"; fi; }

declare -A rates ratios
for ((repeat = 1; repeat <= repeats; repeat++)); do
  for workload in "${workloads[@]}"; do
    for index in "${!benches[@]}"; do
      name="$(label "$index" "$workload")"
      reference_now="$(reference_rate)"
      rate="$(engine_rate "${benches[$index]}" "$workload")"
      rates[$name]+="$rate"$'\n'
      ratios[$name]+="$(awk -v a="$rate" -v b="$reference_now" 'BEGIN { printf "%.4f", a / b }')"$'\n'
      rates[reference]+="$reference_now"$'\n'
    done
  done
  echo "compare.sh: repeat $repeat of $repeats done" >&2
done

echo "workload,instructions_per_second,ratio"
echo "reference,$(printf '%s' "${rates[reference]}" | median),1"
for workload in "${workloads[@]}"; do
  for index in "${!benches[@]}"; do
    name="$(label "$index" "$workload")"
    echo "$name,$(printf '%s' "${rates[$name]}" | median),$(printf '%s' "${ratios[$name]}" | median)"
  done
done

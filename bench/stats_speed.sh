#!/usr/bin/env bash
# What the statistics of Zuntour --stats cost: the duels of hill_rounds.sh
# (the imp, the stone, the paper, the paper against the stone; 800 rounds of
# --hill 94nop from --placement-seed 1134) and the '94 samples' round robin
# (examples/94 and examples/bench under --hill 94, 200 rounds a pair), each
# played with --rounds-log alone and with --rounds-log --stats, on one
# thread, one run after the other, so that both see the machine in the same
# state; REPEATS (default 5) such passes are made.
#
#   bench/stats_speed.sh [REPEATS]
#
# Environment: ZUNTOURS, a space-separated list of Zuntour programs (a build
# kept from before a change beside the current one, say; default
# build/default/bin/Zuntour); BENCH_CPU, the processor that every run is
# pinned to (default the last).
#
# Prints CSV on standard output:
#   program,workload,plain_mips,stats_mips,stats_share
# with the medians of the repeats: executed instructions per CPU second
# (millions) without and with the statistics, and their ratio.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
repeats="${1:-5}"
read -r -a zuntours <<<"${ZUNTOURS:-$repo/build/default/bin/Zuntour}"
examples="$repo/examples"
workloads=(imp stone paper paper_vs_stone samples)
declare -A warriors=(
  [imp]="$examples/bench/imp.red $examples/bench/imp.red"
  [stone]="$examples/94/stone.red $examples/94/stone.red"
  [paper]="$examples/94/paper.red $examples/94/paper.red"
  [paper_vs_stone]="$examples/94/paper.red $examples/94/stone.red"
  [samples]="$examples/94/lantern.red $examples/94/paper.red $examples/94/stone.red $examples/94/switcher.red $examples/bench/clear.red $examples/bench/imp.red"
)
declare -A settings=(
  [imp]="--hill 94nop --rounds 800" [stone]="--hill 94nop --rounds 800" [paper]="--hill 94nop --rounds 800"
  [paper_vs_stone]="--hill 94nop --rounds 800" [samples]="--hill 94 --rounds 200"
)

for zuntour in "${zuntours[@]}"; do
  if [[ ! -x "$zuntour" ]]; then
    echo "stats_speed.sh: $zuntour is missing; build it with: cmake --workflow --preset default" >&2
    exit 1
  fi
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cpu="${BENCH_CPU:-$(($(nproc) - 1))}"

# CPU seconds (user + system) of a command.
cpu_seconds() {
  local TIMEFORMAT='%3U %3S'
  { time taskset -c "$cpu" "$@" >/dev/null; } 2>&1 | awk '{ print $1 + $2 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Millions of executed instructions per second: the rounds log's sum over
# its rounds, over the seconds.
mips() { awk -v s="$2" -F'"instructions":' '{ split($2, n, /[,}]/); e += n[1] } END { printf "%.1f", e / s / 1e6 }' "$1"; }

declare -A plain stats
for ((repeat = 1; repeat <= repeats; repeat++)); do
  for workload in "${workloads[@]}"; do
    for index in "${!zuntours[@]}"; do
      key="$((index + 1)),$workload"
      # shellcheck disable=SC2086 # options and file names
      seconds="$(cpu_seconds "${zuntours[$index]}" ${settings[$workload]} --seed 1 --placement-seed 1134 --threads 1 \
        --quiet --rounds-log "$work/plain.log" ${warriors[$workload]})"
      plain[$key]+="$(mips "$work/plain.log" "$seconds")"$'\n'
      # shellcheck disable=SC2086
      seconds="$(cpu_seconds "${zuntours[$index]}" ${settings[$workload]} --seed 1 --placement-seed 1134 --threads 1 \
        --quiet --rounds-log "$work/stats.log" --stats ${warriors[$workload]})"
      stats[$key]+="$(mips "$work/stats.log" "$seconds")"$'\n'
    done
  done
  echo "stats_speed.sh: repeat $repeat of $repeats done" >&2
done

echo "program,workload,plain_mips,stats_mips,stats_share"
for index in "${!zuntours[@]}"; do
  for workload in "${workloads[@]}"; do
    key="$((index + 1)),$workload"
    p="$(printf '%s' "${plain[$key]}" | median)"
    s="$(printf '%s' "${stats[$key]}" | median)"
    echo "$key,$p,$s,$(awk -v p="$p" -v s="$s" 'BEGIN { printf "%.3f", s / p }')"
  done
done

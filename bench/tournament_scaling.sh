#!/usr/bin/env bash
# How far one tournament scales: a round robin of N generated warriors, for
# each N given (default 50 200 800), with few rounds.
#
#   bench/tournament_scaling.sh [N...]
#
# Environment: ZUNTOUR (default build/default/bin/Zuntour), ROUNDS (rounds of
# each pair in the timed run, default 2), SHARDS (shards merged, default 8),
# THREADS (default: every core).
#
# For each N, one run without shards gives the rate (pairs and instructions
# per second of wall-clock time, and pairs per second of CPU time, which a
# shared machine disturbs less), Zuntour's peak memory (maximum resident set,
# from /usr/bin/time -v) and the size of its JSON; a second run of one
# round gives the peak memory again, which must not depend on the rounds.
# Then the tournament is played again in SHARDS shards of one round each, and
# Zuntour --merge of them gives its peak memory. The load average at the
# start of each run is printed with it: on a shared machine the rates are
# only as good as the share of the cores the run had.
#
# Prints CSV on standard output:
# n,pairs,rounds,seconds,cpu_seconds,pairs_per_second,pairs_per_cpu_second,instructions_per_second,peak_kib,peak_kib_one_round,json_bytes,shard_json_bytes,merge_peak_kib,load
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
zuntour="${ZUNTOUR:-$repo/build/default/bin/Zuntour}"
rounds="${ROUNDS:-2}"
shards="${SHARDS:-8}"
threads="${THREADS:-$(nproc)}"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(50 200 800)
[ -x "$zuntour" ] || { echo "no Zuntour at $zuntour: build it first (cmake --workflow --preset default)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian: apt-get install time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Warrior i (from 0) is one of four kinds of sample program, each with a
# number of its own derived from i, so that every warrior differs.
generate() {
  local i=$1 k=$(($1 / 4 + 1)) file="w$1.red"
  {
    echo ";name w$i"
    case $((i % 4)) in
      0) sed "s/ADD  #2, aim/ADD  #$((2 * k)), aim/" "$repo/examples/bomber.red" ;;
      1) sed "s/^bomb    DAT  #0, #0 /bomb    DAT  #0, #$((4 * k))/" "$repo/examples/stepper.red" ;;
      2) sed "s/probe   DAT  #0, #past/probe   DAT  #0, #past + $k/" "$repo/examples/scanner.red" ;;
      3) sed "s|^gap     EQU  CORESIZE / 8|gap     EQU  CORESIZE / 8 + $k|" "$repo/examples/splitter.red" ;;
    esac
  } > "$file"
}

# Runs a command under /usr/bin/time -v; prints its peak resident set in KiB,
# its wall-clock seconds and its CPU seconds.
measure() {
  /usr/bin/time -v -o time.txt "$@" > out.txt
  local kib seconds cpu
  cpu=$(sed -n 's/^\t\(User\|System\) time (seconds): //p' time.txt | awk '{ s += $1 } END { print s }')
  kib=$(sed -n 's/^\tMaximum resident set size (kbytes): //p' time.txt)
  seconds=$(sed -n 's/^\tElapsed (wall clock) time (h:mm:ss or m:ss): //p' time.txt |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  echo "$kib $seconds $cpu"
}

load() { cut -d' ' -f1 /proc/loadavg; }

echo "n,pairs,rounds,seconds,cpu_seconds,pairs_per_second,pairs_per_cpu_second,instructions_per_second,peak_kib,peak_kib_one_round,json_bytes,shard_json_bytes,merge_peak_kib,load"
for n in "${sizes[@]}"; do
  rm -f ./*.red ./*.json
  for ((i = 0; i < n; i++)); do
    generate "$i"
  done
  mapfile -t warriors < <(for ((i = 0; i < n; i++)); do echo "w$i.red"; done)
  pairs=$((n * (n - 1) / 2))
  common=(--quiet --seed 1 --threads "$threads")

  started_load=$(load)
  read -r peak seconds cpu < <(measure "$zuntour" "${common[@]}" --rounds "$rounds" --json whole.json "${warriors[@]}")
  instructions=$(sed -n 's/.* rounds, \([0-9]*\) instructions in .*/\1/p' out.txt)
  json_bytes=$(stat -c %s whole.json)
  read -r peak_one _ < <(measure "$zuntour" "${common[@]}" --rounds 1 --json one.json "${warriors[@]}")

  for ((s = 1; s <= shards; s++)); do
    "$zuntour" "${common[@]}" --rounds 1 --shard "$s/$shards" --json "shard$s.json" "${warriors[@]}" > /dev/null
  done
  shard_bytes=$(stat -c %s shard1.json)
  read -r merge_peak _ < <(measure "$zuntour" --merge shard*.json --json merged.json)
  cmp -s merged.json one.json || { echo "the merged shards differ from one run" >&2; exit 1; }

  awk -v n="$n" -v pairs="$pairs" -v rounds="$rounds" -v s="$seconds" -v cpu="$cpu" -v ins="$instructions" -v peak="$peak" \
    -v peak_one="$peak_one" -v json="$json_bytes" -v shard="$shard_bytes" -v merge="$merge_peak" -v load="$started_load" \
    'BEGIN { printf "%d,%d,%d,%.2f,%.2f,%.0f,%.0f,%.0f,%d,%d,%d,%d,%d,%s\n", n, pairs, rounds, s, cpu, pairs / s, pairs / cpu,
             ins / s, peak, peak_one,
             json, shard, merge, load }'
done

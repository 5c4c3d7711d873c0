#!/usr/bin/env bash
# Zunopt's speed beside Zuntour's on the same battles, and on one thread
# beside two.
#
#   bench/zunopt_speed.sh
#
# Environment: ZUNOPT and ZUNTOUR (default build/default/bin/...), ROUNDS
# (rounds of each match, default 100), REPEATS (runs of each, default 3; the
# fastest counts).
#
# The run: the sample stone examples/94/stone.red with 27 values of STEP (one
# stage: the whole grid, without validation), against the five benchmark
# samples, by the 94nop rules. Zuntour plays exactly the same matches: the 27 candidates, written
# as sources, against the five samples with --against, from the same
# --placement-seed. Both print the instructions they executed, which must be
# equal, and their rate. Measured:
# - Zunopt's instructions per second on one thread as a share of Zuntour's on
#   one thread (the cost of assembling each candidate and of following the
#   run, beside its rounds);
# - Zunopt on two threads beside one (the time of one over the time of two),
#   with Zuntour's own as the reference of what the machine gave.
# CPU time is printed beside wall-clock time, and the load average before
# each run: on a shared machine the wall-clock rates are only as good as the
# share of the cores the run had.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
zunopt="${ZUNOPT:-$repo/build/default/bin/Zunopt}"
zuntour="${ZUNTOUR:-$repo/build/default/bin/Zuntour}"
rounds="${ROUNDS:-100}"
repeats="${REPEATS:-3}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$repo/examples/94/stone.red" .
bench=("$repo/examples/bench/imp.red" "$repo/examples/bomber.red" "$repo/examples/94/paper.red"
       "$repo/examples/94/lantern.red" "$repo/examples/bench/clear.red")
steps=$(seq 1000 150 4900)  # 27 values
first=1000 last=4900

"$zunopt" --dry-run --hill 94nop --seed 1 --rounds "$rounds" --vary "STEP=$first..$last/150" --bench "${bench[@]}" \
  --json plan.json stone.red > /dev/null
placement=$(sed -n 's/.*"placement_seed": \([0-9]*\),.*/\1/p' plan.json)
candidates=()
for step in $steps; do
  sed "s/^STEP .*/STEP EQU $step/" stone.red > "stone-$step.red"
  candidates+=("stone-$step.red")
done

# Runs a command REPEATS times; prints the fastest run's wall-clock and CPU
# seconds, its instructions and the load before it.
measure() {
  local best_line= best_wall=
  for _ in $(seq "$repeats"); do
    local load start end cpu output instructions wall
    load=$(cut -d' ' -f1 /proc/loadavg)
    start=$(date +%s.%N)
    output=$( { /usr/bin/time -f 'cpu %U %S' "$@" | tail -n 1; } 2>&1)
    end=$(date +%s.%N)
    wall=$(echo "$end - $start" | bc -l)
    cpu=$(sed -n 's/^cpu \([0-9.]*\) \([0-9.]*\)$/\1 + \2/p' <<< "$output" | bc -l)
    instructions=$(sed -n 's/^[0-9]* rounds, \([0-9]*\) instructions.*/\1/p' <<< "$output")
    if [ -z "$best_wall" ] || [ "$(echo "$wall < $best_wall" | bc -l)" = 1 ]; then
      best_wall=$wall
      best_line="$wall $cpu $instructions $load"
    fi
  done
  echo "$best_line"
}

zuntour_args=(--quiet --hill 94nop --seed 1 --placement-seed "$placement" --rounds "$rounds")
zunopt_args=(--quiet --hill 94nop --seed 1 --rounds "$rounds" --validate 0 --vary "STEP=$first..$last/150" --bench "${bench[@]}")
read -r tour_wall tour_cpu tour_instr tour_load <<< "$(measure "$zuntour" "${zuntour_args[@]}" --threads 1 \
  "${candidates[@]}" --against "${bench[@]}")"
read -r tour2_wall tour2_cpu tour2_instr tour2_load <<< "$(measure "$zuntour" "${zuntour_args[@]}" --threads 2 \
  "${candidates[@]}" --against "${bench[@]}")"
read -r one_wall one_cpu one_instr one_load <<< "$(measure "$zunopt" "${zunopt_args[@]}" --threads 1 stone.red)"
read -r two_wall two_cpu two_instr two_load <<< "$(measure "$zunopt" "${zunopt_args[@]}" --threads 2 stone.red)"

[ "$tour_instr" = "$one_instr" ] && [ "$one_instr" = "$two_instr" ] && [ "$tour2_instr" = "$one_instr" ] ||
  { echo "the runs executed different instructions: $tour_instr, $tour2_instr, $one_instr, $two_instr" >&2; exit 1; }

rate() { echo "scale=1; $1 / $2 / 1000000" | bc -l; }
echo "27 candidates x 5 warriors x $rounds rounds, $one_instr instructions; $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
printf '%-22s %8s %8s %14s %12s %6s\n' run seconds cpu_s "Minstr/s wall" "Minstr/s cpu" load
printf '%-22s %8.2f %8.2f %14s %12s %6s\n' "Zuntour, 1 thread" "$tour_wall" "$tour_cpu" "$(rate "$tour_instr" "$tour_wall")" "$(rate "$tour_instr" "$tour_cpu")" "$tour_load"
printf '%-22s %8.2f %8.2f %14s %12s %6s\n' "Zuntour, 2 threads" "$tour2_wall" "$tour2_cpu" "$(rate "$tour2_instr" "$tour2_wall")" "$(rate "$tour2_instr" "$tour2_cpu")" "$tour2_load"
printf '%-22s %8.2f %8.2f %14s %12s %6s\n' "Zunopt, 1 thread" "$one_wall" "$one_cpu" "$(rate "$one_instr" "$one_wall")" "$(rate "$one_instr" "$one_cpu")" "$one_load"
printf '%-22s %8.2f %8.2f %14s %12s %6s\n' "Zunopt, 2 threads" "$two_wall" "$two_cpu" "$(rate "$two_instr" "$two_wall")" "$(rate "$two_instr" "$two_cpu")" "$two_load"
echo "Zunopt / Zuntour on 1 thread: $(echo "scale=3; $tour_wall / $one_wall" | bc -l) (wall), $(echo "scale=3; $tour_cpu / $one_cpu" | bc -l) (cpu)"
echo "2 threads / 1 thread: Zunopt $(echo "scale=2; $one_wall / $two_wall" | bc -l)x, Zuntour $(echo "scale=2; $tour_wall / $tour2_wall" | bc -l)x (wall)"

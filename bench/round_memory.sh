#!/usr/bin/env bash
# The peak memory of one long match: Zuntour plays a single pair for a few
# rounds and then for many, under the '94 rules (--hill 94nop, one thread,
# a match played whole) and under Zunak's rules (chunks spread over two
# threads), with and without a rounds log written to /dev/null, and reports
# the maximum resident set of each run. Memory must not grow with the rounds:
# the script fails when a long run's peak exceeds the short run's by more
# than the allowance.
#
#   bench/round_memory.sh [ROUNDS] [ALLOWANCE_KIB]
#
# ROUNDS (default 1000000) are the long runs' rounds, the short runs play
# 1000; ALLOWANCE_KIB defaults to 2048. The pair is the bomber against the
# scanner of the samples, from seed 3.
#
# Environment: ZUNTOUR, the program measured (default
# build/default/bin/Zuntour).
#
# Prints CSV on standard output:
#   rules,rounds_log,short_kib,long_kib,growth_kib
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-1000000}"
allowance="${2:-2048}"
zuntour="${ZUNTOUR:-$repo/build/default/bin/Zuntour}"
pair=("$repo/examples/bomber.red" "$repo/examples/scanner.red")

if [[ ! -x "$zuntour" ]]; then
  echo "round_memory.sh: $zuntour is missing; build it with: cmake --workflow --preset default" >&2
  exit 1
fi
if [[ ! -x /usr/bin/time ]]; then
  echo "round_memory.sh: /usr/bin/time is needed (Debian package time)" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The maximum resident set in KiB of one Zuntour run.
peak() {
  /usr/bin/time -f "%M" -o "$work/peak" "$zuntour" --seed 3 "$@" "${pair[@]}" >/dev/null
  cat "$work/peak"
}

failed=0
echo "rules,rounds_log,short_kib,long_kib,growth_kib"
for rules in 94nop zunak; do
  options=()
  if [[ "$rules" == 94nop ]]; then
    options=(--hill 94nop --threads 1)
  else
    options=(--threads 2)
  fi
  for log in no yes; do
    extra=()
    if [[ "$log" == yes ]]; then
      extra=(--rounds-log /dev/null)
    fi
    short="$(peak "${options[@]}" "${extra[@]}" --rounds 1000)"
    long="$(peak "${options[@]}" "${extra[@]}" --rounds "$rounds")"
    growth=$((long - short))
    echo "$rules,$log,$short,$long,$growth"
    if ((growth > allowance)); then
      echo "round_memory.sh: $rules with rounds log $log grew by $growth KiB over $rounds rounds" >&2
      failed=1
    fi
  done
done
exit "$failed"

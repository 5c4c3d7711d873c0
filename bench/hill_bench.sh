#!/usr/bin/env bash
# Zunhill's speed: how long a submission to a full hill takes from its POST
# to the new table, and how many standings pages the server serves a second.
#
#   bench/hill_bench.sh [SUBMISSIONS]
#
# Environment: ZUNHILL (default build/default/bin/Zunhill), HILL (settings,
# default 94nop), SIZE (default 20), ROUNDS (default 250), THREADS (threads
# that play the matches, default: every core), SECONDS_WRK (length of the
# page run, default 10), CONNECTIONS (wrk's connections, default 8).
#
# A hill of SIZE generated warriors (bombers of different steps, which end
# most rounds early, and a few imps, which tie by playing every cycle) is
# filled first; then SUBMISSIONS more (default 5), one at a time, are each
# timed from the POST of /api/submit until /api/standings counts it
# evaluated: the new warrior plays SIZE residents, ROUNDS rounds each. Then
# wrk (if installed) asks for / and /api/standings for SECONDS_WRK seconds
# each. The load average is printed with each figure: on a shared machine
# the times are only as good as the share of the cores the run had.
#
# Prints CSV on standard output: what,value,unit,load
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
zunhill=${ZUNHILL:-$repo/build/default/bin/Zunhill}
hill=${HILL:-94nop}
size=${SIZE:-20}
rounds=${ROUNDS:-250}
submissions=${1:-5}
seconds_wrk=${SECONDS_WRK:-10}
connections=${CONNECTIONS:-8}
[ -x "$zunhill" ] || { echo "hill_bench.sh: no Zunhill at $zunhill (build it first)" >&2; exit 1; }

work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

load() { cut -d' ' -f1 /proc/loadavg; }

# Warrior number N: mostly bombers with a step of their own, every fifth an
# imp with a tail that makes its contents its own.
warrior() {
  local n=$1
  if ((n % 5 == 4)); then
    printf ';redcode-94\n;name Imp %d\n;author Bench %d\nMOV.I $0, $1\nDAT.F #%d, #0\n' "$n" "$n" "$n"
  else
    printf ';redcode-94\n;name Bomber %d\n;author Bench %d\nADD.AB #%d, $3\nMOV.I $2, @2\nJMP.A $-2, $0\nDAT.F #0, #0\n' \
      "$n" "$n" $((3 + 2 * n))
  fi
}

"$zunhill" init --db "$work/hill.sqlite" --hill "$hill" --size "$size" --rounds "$rounds" --title Bench \
  --seed 1 --per-minute 100000 --queue-length 100000 >/dev/null
threads=()
[ -n "${THREADS:-}" ] && threads=(--threads "$THREADS")
"$zunhill" serve --db "$work/hill.sqlite" --listen 127.0.0.1:0 "${threads[@]}" >"$work/serve.txt" &
server=$!
for _ in $(seq 100); do grep -q '^Zunhill: serving' "$work/serve.txt" && break; sleep 0.1; done
url=$(sed -n 's|^Zunhill: serving .* at \(http://[0-9.:]*\)/$|\1|p' "$work/serve.txt")
[ -n "$url" ] || { echo "hill_bench.sh: the server did not start" >&2; exit 1; }

evaluated() { curl -sf "$url/api/standings" | sed -n 's/^  "evaluated": \([0-9]*\),$/\1/p'; }

# Submits warrior N and waits until the table counts it; prints the seconds.
submit_timed() {
  local n=$1 before start end
  before=$(evaluated)
  warrior "$n" >"$work/w.red"
  start=$(date +%s.%N)
  curl -sf -o /dev/null --data-binary @"$work/w.red" -H 'Content-Type: text/plain' "$url/api/submit"
  until [ "$(evaluated)" -gt "$before" ]; do sleep 0.005; done
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

echo "what,value,unit,load"
for n in $(seq 0 $((size - 1))); do
  submit_timed "$n" >/dev/null
done
for n in $(seq "$size" $((size + submissions - 1))); do
  printf 'submission_to_full_hill,%.3f,seconds,%s\n' "$(submit_timed "$n")" "$(load)"
done
if command -v wrk >/dev/null; then
  for page in / /api/standings; do
    rate=$(wrk -t2 -c"$connections" -d"${seconds_wrk}s" "$url$page" | sed -n 's/^Requests\/sec: *//p')
    printf 'requests_%s,%s,per_second,%s\n' "$([ "$page" = / ] && echo page || echo api)" "$rate" "$(load)"
  done
else
  echo "hill_bench.sh: wrk is not installed: no requests per second" >&2
fi

#!/usr/bin/env bash
# Runs one fuzz target with libFuzzer for a number of seconds.
#
#   fuzz/run.sh TARGET SECONDS [LIBFUZZER_OPTION...]
#
# TARGET is the name of a directory of fuzz/corpus (assembler, engine, engine94, melee,
# warrior, ...); the programs are
# built by `cmake --workflow --preset fuzz`. The run starts from the seed
# corpus fuzz/corpus/TARGET, which it only reads; the inputs it finds go to
# build/fuzz/corpus/TARGET (kept between runs), and an input that crashes,
# leaks, times out or breaks a property goes to build/fuzz/findings/TARGET/.
# The exit status is 0 only when the run ended without a finding.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "Usage: $0 TARGET SECONDS [LIBFUZZER_OPTION...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2

root=$(cd "$(dirname "$0")/.." && pwd)
program=$root/build/fuzz/fuzz/${target}_fuzzer
seeds=$root/fuzz/corpus/$target
work=$root/build/fuzz/corpus/$target
findings=$root/build/fuzz/findings/$target
if [ ! -x "$program" ]; then
  echo "$program is missing: build it with 'cmake --workflow --preset fuzz'" >&2
  exit 2
fi
mkdir -p "$work" "$findings"

options=(
  -max_total_time="$seconds"
  -timeout=30             # seconds for one input: longer is a hang
  -rss_limit_mb=3072      # more is unbounded memory
  -print_final_stats=1
  -artifact_prefix="$findings/"
)
if [ -f "$root/fuzz/$target.dict" ]; then
  options+=(-dict="$root/fuzz/$target.dict")
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
exec "$program" "${options[@]}" "$@" "$work" "$seeds"

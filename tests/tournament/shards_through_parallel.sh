#!/usr/bin/env bash
# Plays a round robin of the samples in four shards through GNU parallel,
# merges them, and compares the table, JSON and CSV with one unsharded run.
set -euo pipefail
zuntour=$1
samples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$samples"/*.red .
warriors=(bomber.red factorial.red runner.red scanner.red sitter.red splitter.red)
common=(--seed 2024 --rounds 30 --quiet)

"$zuntour" "${common[@]}" --json whole.json --csv whole.csv "${warriors[@]}" > whole.txt
parallel --will-cite --halt now,fail=1 "$zuntour" "${common[@]}" --threads 1 --shard {}/4 --json shard{}.json \
  "${warriors[@]}" ">" /dev/null ::: 1 2 3 4
"$zuntour" --merge shard3.json shard1.json shard4.json shard2.json --json merged.json --csv merged.csv > merged.txt

cmp whole.json merged.json
cmp whole.csv merged.csv
# The table matches; the last line of a played run also gives its timing.
diff <(sed '$ s/ in .*//' whole.txt) merged.txt
echo "four shards merged: same table, JSON and CSV as one run"

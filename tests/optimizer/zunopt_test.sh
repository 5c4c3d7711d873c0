#!/usr/bin/env bash
# Zunopt end to end, on the samples under the tiny hill's rules:
# - its best candidate is the best of the grid as Zuntour plays it, warrior
#   by warrior, from sources written with each candidate's values; each
#   candidate's results are Zuntour's, and the commands in its JSON replay
#   them;
# - a raced run gives the same JSON on one thread, on two, and in three
#   shards per stage merged, started from a dry run's results;
# - a run stopped by SIGINT goes on with --resume to the same JSON;
# - bad inputs get their message and exit status 1, and write nothing.
set -euo pipefail
zunopt=$1
zuntour=$2
samples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p bench
cp "$samples"/94/stone.red .
cp "$samples"/bench/imp.red "$samples"/94/paper.red "$samples"/94/lantern.red "$samples"/bench/clear.red \
  "$samples"/bomber.red bench/

fail() {
  echo "FAILED: $*"
  exit 1
}

# --- The best of the grid, against Zuntour warrior by warrior.
rules=(--hill tiny --seed 11)
"$zunopt" "${rules[@]}" --quiet --rounds 12 --vary STEP=2..16/2 --vary GAP=20..21 --bench bench/ \
  --json grid.json -o best.red stone.red > grid.txt
placement=$(jq '.settings.placement_seed' grid.json)
# "-" is standard output; with --quiet nothing else is printed there.
for output in --json -o; do
  file=$([ "$output" = --json ] && echo grid.json || echo best.red)
  "$zunopt" "${rules[@]}" --quiet --rounds 12 --vary STEP=2..16/2 --vary GAP=20..21 --bench bench/ \
    "$output" - stone.red > dash.out
  cmp -s dash.out "$file" || fail "$output - does not write what $output $file holds"
done
[ "$(jq '.candidates | length' grid.json)" = 16 ] || fail "the grid's 16 candidates were not all played"
best_points=-1
best=
for step in $(seq 2 2 16); do
  for gap in 20 21; do
    sed -e "s/^STEP .*/STEP EQU $step/" -e "s/^GAP .*/GAP EQU $gap/" stone.red > candidate.red
    points=0
    expected=$(jq -c --argjson s "$step" --argjson g "$gap" \
      '.candidates[] | select(.values == {"STEP": $s, "GAP": $g}) | .stages[0]' grid.json)
    # One pair per benchmark warrior, in their order.
    "$zuntour" "${rules[@]}" --quiet --placement-seed "$placement" --rounds 12 --csv pairs.csv \
      candidate.red --against bench/*.red > /dev/null
    actual=$(awk -F, 'NR > 1 { printf "%s[%s,%s,%s]", (NR > 2 ? "," : "["), $6, $7, $8 } END { print "]" }' pairs.csv)
    points=$(awk -F, 'NR > 1 { sum += $9 } END { print sum }' pairs.csv)
    [ "$expected" = "$actual" ] || fail "STEP=$step GAP=$gap: Zunopt has $expected, Zuntour plays $actual"
    # The first of equal scores is the best, as the grid orders them.
    if [ "$points" -gt "$best_points" ]; then
      best_points=$points
      best="{\"STEP\":$step,\"GAP\":$gap}"
    fi
  done
done
[ "$(jq -c '.best.values' grid.json)" = "$best" ] || fail "Zunopt's best is $(jq -c '.best.values' grid.json), Zuntour's $best"
grep -q "^STEP EQU $(jq '.best.values.STEP' grid.json)\$" <(sed 's/  */ /g' best.red) || fail "best.red lacks the best STEP"
# The commands in the JSON play the candidates' games again, with -D.
for index in 0 7 15; do
  command=$(jq -r ".candidates[$index].zuntour" grid.json)
  score=$(jq ".candidates[$index].zuntour_score" grid.json)
  # shellcheck disable=SC2086
  replayed=$(PATH=$(dirname "$zuntour"):$PATH eval "$command --quiet" | awk '$1 == "Total" { print $5 }')
  [ "$replayed" = "$score" ] || fail "candidate $index: its command scores $replayed, the JSON says $score"
done
echo "grid of 16: the best and every result are Zuntour's; the commands replay them"

# --- A raced run: one thread, two threads, shards merged stage by stage.
race=(--hill tiny --max-cycles 1000 --seed 5 --rounds 24 --vary STEP=1..60 --bench bench/ stone.red)
started=$(date +%s%N)
"$zunopt" "${race[@]}" --quiet --threads 1 --json one.json --csv one.csv > one.txt
race_ms=$(( ($(date +%s%N) - started) / 1000000 + 1 ))
[ "$(jq '.settings.stages | length' one.json)" = 2 ] || fail "the race of 60 candidates is not of two stages"
"$zunopt" "${race[@]}" --quiet --threads 2 --json two.json --csv two.csv > /dev/null
cmp one.json two.json
cmp one.csv two.csv
"$zunopt" "${race[@]}" --dry-run --json state.json > plan.txt
for stage in 1 2; do
  for shard in 3 1 2; do
    "$zunopt" --quiet --threads 1 --resume state.json --shard "$shard/3" --json "shard$shard.json" > /dev/null
  done
  "$zunopt" --merge shard2.json shard1.json shard3.json --json state.json > merged.txt
done
cmp one.json state.json
"$zunopt" --merge shard1.json shard2.json shard3.json --csv merged.csv > /dev/null
cmp one.csv merged.csv
echo "raced run: the same JSON and CSV on 1 thread, 2 threads and 3 shards per stage"

# --- Stopped by SIGINT, then resumed. The run is made to take about three
# seconds on one thread of this build (the race above took race_ms for 60
# candidates), and is stopped after a sixth of that, leaving room for a
# machine that others share.
multiple=$(( 3000 / race_ms + 1 ))
[ "$multiple" -le 50 ] || multiple=50
long=(--hill tiny --max-cycles 1000 --seed 3 --rounds 24 --vary "STEP=1..$((60 * multiple))" --bench bench/ stone.red)
"$zunopt" "${long[@]}" --quiet --threads 2 --json whole.json > /dev/null
stop_after=$(( race_ms * multiple / 6 ))
status=0
timeout --preserve-status -s INT "$((stop_after / 1000)).$(printf '%03d' $((stop_after % 1000)))" \
  "$zunopt" "${long[@]}" --quiet --threads 1 --json stopped.json > stopped.txt || status=$?
[ "$status" = 130 ] || fail "the run stopped by SIGINT after $stop_after ms ended with $status, not 130"
[ "$(jq '.finished' stopped.json)" = false ] || fail "the stopped run's JSON says it finished"
played=$(jq '.candidates | length' stopped.json)
grep -q "^Stopped in stage [12] of 2; go on with: Zunopt --resume stopped.json$" stopped.txt || fail "no word on how to go on"
cp stopped.json resumed.json
"$zunopt" --quiet --resume resumed.json > resumed.txt
cmp whole.json resumed.json
echo "a run stopped by SIGINT after $played candidates goes on with --resume to the same JSON"

# --- Bad inputs: message, status 1, nothing written.
expect_error() {
  local expected=$1
  shift
  local status=0
  "$zunopt" --quiet "$@" --json bad.json > out.txt 2> err.txt || status=$?
  [ "$status" = 1 ] || fail "$* ended with $status, not 1"
  diff <(echo "$expected") err.txt || fail "$*: unexpected message"
  [ ! -e bad.json ] || fail "$*: wrote its JSON"
}
printf ';redcode-94\nMOV 0, nowhere\n' > bench-broken.red
printf ';redcode-94\nSTEP EQU 3\nMOV 0, STEP\n' > bench-step.red
base=(--hill tiny --rounds 2 --bench bench/)
expect_error "Zunopt: error: --vary: stone.red has no EQU of step and does not use the name (names are case-sensitive)" \
  "${base[@]}" --vary step=1..2 stone.red
expect_error "Zunopt: error: --vary: 'STEP=5..1' is an empty range: 5 is above 1" "${base[@]}" --vary STEP=5..1 stone.red
expect_error "Zunopt: error: --vary: 'STEP=1-5' is not NAME=LO..HI or NAME=LO..HI/STEP" "${base[@]}" --vary STEP=1-5 stone.red
expect_error "Zunopt: error: --vary: CORESIZE is predefined by the hill's settings: vary a name of stone.red's own" \
  "${base[@]}" --vary CORESIZE=1..2 stone.red
expect_error "Zunopt: error: --vary: STEP is varied twice" "${base[@]}" --vary STEP=1..2 --vary STEP=3..4 stone.red
expect_error "bench-broken.red:2:8: error: undefined label 'nowhere'" \
  --hill tiny --rounds 2 --bench bench-broken.red --vary STEP=1..2 stone.red
expect_error "bench-step.red: error: uses STEP, which --vary sets: the Zuntour commands that replay the games would set it here too; rename it in one of the two" \
  --hill tiny --rounds 2 --bench bench-step.red --vary STEP=1..2 stone.red
expect_error "Zunopt: error: --rounds: 0 is not a number of rounds from 1 to 1000000" \
  --hill tiny --bench bench/ --rounds 0 --vary STEP=1..2 stone.red
expect_error "Zunopt: error: --shard: '3/2' is not I/N with 1 <= I <= N" "${base[@]}" --shard 3/2 --vary STEP=1..2 stone.red
expect_error "Zunopt: error: --resume: takes --resume, --threads, --shard, --json, --csv, --output, --top, --quiet only, not --rounds: the run's settings are in its results" \
  --resume one.json --rounds 5
cp one.json changed.json
sed -i 's/"rounds": 24,/"rounds": 25,/' changed.json
expect_error "changed.json: error: settings.stages are not the stages of its grid and rounds" --resume changed.json
expect_error "shard1.json: error: the results of shard 1/3 alone: merge the shards with --merge first" --resume shard1.json
expect_error "Zunopt: error: shard 3/3 of stage 2 is missing" --merge shard1.json shard2.json
{ cat stone.red; echo '; edited'; } > edited.red
cp one.json moved.json && sed -i 's|"file": "stone.red"|"file": "edited.red"|' moved.json
expect_error "edited.red: error: changed since the run started: its results cannot go on with it" --resume moved.json

# A benchmark folder whose entries named as warriors are not all readable
# files: each one is named, and the run refused before any round.
mkdir odd
cp bench/imp.red odd/
ln -s l2.red odd/l1.red
ln -s l1.red odd/l2.red
ln -s missing.red odd/gone.red
mkfifo odd/pipe.red
mkdir odd/sub.red
echo notes > odd/notes.txt
expect_error "odd/gone.red: error: not a readable file: a symbolic link to nothing
odd/l1.red: error: not a readable file: a loop of symbolic links
odd/l2.red: error: not a readable file: a loop of symbolic links
odd/pipe.red: error: not a readable file: a FIFO
odd/sub.red: error: not a readable file: a folder" --hill tiny --rounds 2 --bench odd --vary STEP=1..2 stone.red
rm odd/gone.red odd/l1.red odd/l2.red odd/pipe.red
rmdir odd/sub.red
"$zunopt" --quiet --hill tiny --rounds 2 --bench odd --vary STEP=1..2 stone.red | grep -q "against 1 warrior," ||
  fail "the folder of one warrior and a text file"

printf ';redcode-94\nMOV 0, STEP\nJMP nowhere\n' > never.red
expect_error "Zunopt: skipped the candidate STEP=1, which does not assemble: never.red:3:5: error: undefined label 'nowhere'
Zunopt: skipped the candidate STEP=2, which does not assemble: never.red:3:5: error: undefined label 'nowhere'
Zunopt: error: no candidate assembles; the first one: never.red:3:5: error: undefined label 'nowhere'" \
  "${base[@]}" --vary STEP=1..2 never.red

# A candidate that does not assemble is reported and skipped; the others play.
printf ';redcode-94\n;assert STEP != 2\nSTEP EQU 1\nMOV 0, STEP\n' > picky.red
"$zunopt" --quiet --hill tiny --rounds 2 --bench bench/imp.red --vary STEP=1..3 --json picky.json picky.red \
  > picky.txt 2> picky.err
diff <(echo "Zunopt: skipped the candidate STEP=2, which does not assemble: picky.red:2:9: error: assertion failed: 'STEP != 2'") \
  picky.err || fail "the skipped candidate's message"
[ "$(jq -c '[.candidates[].index], [.skipped[].index]' picky.json | tr '\n' ' ')" = "[0,2] [1] " ] ||
  fail "picky.json does not hold candidates 0 and 2 played and 1 skipped"
# A name that the source uses without an EQU is defined; the best source
# gets an EQU of it, and the command in the JSON gives it with -D.
printf ';redcode-94\n;name Far\nMOV.I 0, DIST\n' > far.red
"$zunopt" --quiet --hill tiny --seed 2 --rounds 4 --bench bench/clear.red --vary DIST=1..3 --json far.json -o far-best.red \
  far.red > /dev/null
[ "$(jq -r '.settings.vary[0].set_by' far.json)" = definition ] || fail "DIST is not set by a definition"
grep -q "^DIST EQU $(jq '.best.values.DIST' far.json)\$" far-best.red || fail "far-best.red does not define DIST"
command=$(jq -r '.candidates[1].zuntour' far.json)
replayed=$(PATH=$(dirname "$zuntour"):$PATH eval "$command --quiet" | awk '$1 == "Total" { print $5 }')
[ "$replayed" = "$(jq '.candidates[1].zuntour_score' far.json)" ] || fail "-D DIST=2 replays to $replayed"

# Zuntour's -D.
status=0
"$zuntour" -D DIST=1 far.red bench/imp.red > /dev/null 2> err.txt || status=$?
[ "$status" = 1 ] && diff <(echo "Zuntour: error: -D: needs --hill NAME: values are set in sources played by the '94 rules") err.txt ||
  fail "Zuntour -D without --hill"
status=0
"$zuntour" --hill tiny -D DIST=x far.red bench/imp.red > /dev/null 2> err.txt || status=$?
[ "$status" = 1 ] && diff <(echo "Zuntour: error: -D: 'DIST=x' is not NAME=VALUE with a whole number of at most 18 digits") err.txt ||
  fail "Zuntour -D with a bad value"
echo "bad inputs: each refused with its message, nothing written; a candidate that does not assemble is skipped"

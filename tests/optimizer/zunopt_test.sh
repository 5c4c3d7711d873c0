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
"$zunopt" "${rules[@]}" --quiet --rounds 12 --validate 0 --vary STEP=2..16/2 --vary GAP=20..21 --bench bench/ \
  --json grid.json -o best.red stone.red > grid.txt
placement=$(jq '.settings.placement_seed' grid.json)
# "-" is standard output; with --quiet nothing else is printed there.
for output in --json -o; do
  file=$([ "$output" = --json ] && echo grid.json || echo best.red)
  "$zunopt" "${rules[@]}" --quiet --rounds 12 --validate 0 --vary STEP=2..16/2 --vary GAP=20..21 --bench bench/ \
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
[ "$(jq -r '.best.decided_by' grid.json)" = "last stage" ] || fail "without validation, the last stage does not decide"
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
[ "$(jq '.settings.stages | length' one.json)" = 3 ] || fail "the race of 60 candidates is not of two stages and the validation"
"$zunopt" "${race[@]}" --quiet --threads 2 --json two.json --csv two.csv > /dev/null
cmp one.json two.json
cmp one.csv two.csv
"$zunopt" "${race[@]}" --dry-run --json state.json > plan.txt
for stage in 1 2 3; do
  for shard in 3 1 2; do
    "$zunopt" --quiet --threads 1 --resume state.json --shard "$shard/3" --json "shard$shard.json" > /dev/null
  done
  "$zunopt" --merge shard2.json shard1.json shard3.json --json state.json > merged.txt
done
cmp one.json state.json
"$zunopt" --merge shard1.json shard2.json shard3.json --csv merged.csv > /dev/null
cmp one.csv merged.csv
echo "raced run: the same JSON and CSV on 1 thread, 2 threads and 3 shards per stage"

# --- The validation. Raced over 60 values of STEP, STEP=12 has the best
# score of the last stage (1.875), from lucky placements: the ten best of
# that stage, played again on the 24 placements that follow those of every
# stage, rank it fourth and STEP=34 first, which is then the winner in the
# table, the JSON and the source.
"$zunopt" --hill tiny --seed 5 --rounds 24 --vary STEP=1..60 --bench bench/ --quiet --json valid.json \
  -o valid.red stone.red > valid.txt
diff - <(sed '$ d' valid.txt) <<'EOF' || fail "the table of the validated run"
60 candidates against 5 warriors in 2 stages (the best third goes on), then the 10 best again on placements that no stage used (the validation, which picks the winner):
     Stage  Candidates  Rounds  Matches  Rounds played
         1          60       8      300           2400
         2          20      24      100           2400
validation          10      24       50           1200
       all                          450           6000
Tuning Pebble against 5 warriors, 60 candidates played, tiny, seed 5
Ranked by the validation: the 10 best of stage 2 played 24 rounds again on placements that no stage used; the others by their last stage's score
Rank  STEP  Rounds  Score  Std. error  Wins  Losses  Ties  Validation  Std. error
   1    34     120  1.717       0.124    61      36    23       1.925       0.122
   2    36     120  1.708       0.116    56      27    37       1.908       0.113
   3     6     120  1.725       0.125    62      37    21       1.883       0.121
   4    12     120  1.875       0.113    63      21    36       1.842       0.114
   5    52     120  1.808       0.114    60      23    37       1.792       0.115
   6    44     120  1.675       0.117    55      29    36       1.783       0.112
   7    28     120  1.717       0.113    55      24    41       1.767       0.114
   8    46     120  1.708       0.126    62      39    19       1.742       0.123
   9     4     120  1.808       0.116    61      25    34       1.683       0.114
  10    26     120  1.550       0.128    56      46    18       1.642       0.126
EOF
[ "$(jq -c '[.candidates[] | select(.stages | length >= 2)] | max_by(.score) | .values' valid.json)" = '{"STEP":12}' ] ||
  fail "STEP=12 is not the best of the last stage"
[ "$(jq -c '.best | [.values, .score, .validation_score, .decided_by]' valid.json)" = \
  '[{"STEP":34},1.716667,1.925,"validation"]' ] || fail "the JSON's best is not the validation's"
version=$("$zunopt" --version | cut -d' ' -f2)
race_seed=$(jq '.settings.placement_seed' valid.json)
validation_seed=$(jq '.settings.validation_placement_seed' valid.json)
bench_files="bench/bomber.red bench/clear.red bench/imp.red bench/lantern.red bench/paper.red"
diff - <(sed -n '2,4p' valid.red) <<EOF || fail "the comment of the validated source"
; Tuned by Zunopt $version: STEP=34 scored 1.925 +- 0.122 points a round in the validation, 120 rounds against 5 warriors on placements that no stage used, and 1.717 +- 0.124 in its last stage; the validation of the 10 best of 60 candidates decided (2 stages, hill tiny, seed 5).
; Its games: Zuntour --hill tiny --seed 5 --placement-seed $race_seed --rounds 24 -D STEP=34 stone.red --against $bench_files
; Its validation games: Zuntour --hill tiny --seed 5 --placement-seed $validation_seed --rounds 24 -D STEP=34 stone.red --against $bench_files
EOF
grep -q '^STEP EQU 34$' <(sed 's/  */ /g' valid.red) || fail "valid.red does not hold STEP=34"
# Each validation is the games of its command, which are rounds 24 to 47
# of the placements that the stages play from round 0.
for index in $(jq '.candidates[] | select(.validation != null) | .index' valid.json); do
  candidate=".candidates[] | select(.index == $index) | .validation"
  replayed=$(PATH=$(dirname "$zuntour"):$PATH eval "$(jq -r "$candidate.zuntour" valid.json) --quiet" |
    awk '$1 == "Total" { print $5 }')
  [ "$replayed" = "$(jq "$candidate.zuntour_score" valid.json)" ] ||
    fail "candidate $index: its validation command scores $replayed"
done
sed 's/^STEP .*/STEP EQU 34/' stone.red > step34.red
"$zuntour" --quiet --hill tiny --placement-seed "$race_seed" --rounds 48 --rounds-log race.log \
  step34.red --against bench/imp.red > /dev/null
"$zuntour" --quiet --hill tiny --placement-seed "$validation_seed" --rounds 24 --rounds-log check.log \
  step34.red --against bench/imp.red > /dev/null
diff <(jq -c 'select(.round >= 24) | [.load_b, .first]' race.log) <(jq -c '[.load_b, .first]' check.log) ||
  fail "the validation's placements are not those after the stages'"
echo "validation: the ten best of the last stage, played again on new placements, overturn its noise winner"

# --- Stopped by SIGINT, then resumed. The run is made to take about three
# seconds on one thread of this build (the race above took race_ms for 60
# candidates), and is stopped after a sixth of that, leaving room for a
# machine that others share.
multiple=$(( 3000 / race_ms + 1 ))
[ "$multiple" -le 50 ] || multiple=50
long=(--hill tiny --max-cycles 1000 --seed 3 --rounds 24 --vary "STEP=1..$((60 * multiple))" --bench bench/ stone.red)
"$zunopt" "${long[@]}" --quiet --threads 2 --json whole.json --csv whole.csv -o whole.red > /dev/null
stop_after=$(( race_ms * multiple / 6 ))
status=0
timeout --preserve-status -s INT "$((stop_after / 1000)).$(printf '%03d' $((stop_after % 1000)))" \
  "$zunopt" "${long[@]}" --quiet --threads 1 --json stopped.json --csv stopped.csv -o 'stopped best.red' \
  > stopped.txt 2> stopped.err || status=$?
[ "$status" = 130 ] || fail "the run stopped by SIGINT after $stop_after ms ended with $status, not 130"
[ "$(jq '.finished' stopped.json)" = false ] || fail "the stopped run's JSON says it finished"
[ ! -e 'stopped best.red' ] || fail "the stopped run wrote its best source"
played=$(jq '.candidates | length' stopped.json)
# The command that goes on repeats every output option; run as printed, it
# writes what the whole run wrote.
go_on="Zunopt --resume stopped.json --csv stopped.csv -o 'stopped best.red'"
grep -q "^Stopped in stage [123] of 3; go on with: $go_on\$" stopped.txt || fail "no word on how to go on"
PATH=$(dirname "$zunopt"):$PATH eval "$go_on --quiet" > resumed.txt
cmp whole.json stopped.json
cmp whole.csv stopped.csv
cmp whole.red 'stopped best.red'
echo "a run stopped by SIGINT after $played candidates goes on, as its last line says, to the same JSON, CSV and source"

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
expect_error "Zunopt: error: --rounds: 0 is not a number of rounds from 1 to 1000000" \
  --hill tiny --bench bench/ --rounds 0 --vary STEP=1..2 stone.red
expect_error "Zunopt: error: --shard: '3/2' is not I/N with 1 <= I <= N" "${base[@]}" --shard 3/2 --vary STEP=1..2 stone.red
expect_error "Zunopt: error: --resume: takes --resume, --threads, --shard, --json, --csv, --output, --top, --quiet only, not --rounds: the run's settings are in its results" \
  --resume one.json --rounds 5
cp one.json changed.json
sed -i 's/"rounds": 24,/"rounds": 25,/' changed.json
expect_error "changed.json: error: settings.stages are not the stages of its grid and rounds" --resume changed.json
expect_error "shard1.json: error: the results of shard 1/3 alone: merge the shards with --merge first" --resume shard1.json
expect_error "Zunopt: error: shard 3/3 of stage 3 is missing" --merge shard1.json shard2.json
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

# The values varied are the tuned warrior's alone: a benchmark warrior with
# a STEP of its own keeps it, in Zunopt and in the Zuntour command of the
# games. With its own STEP it loops at one place; given the candidates'
# STEP it would die at once, and every round would be a win of 3 points.
printf ';redcode-94\n;name Stay\nSTEP EQU 0\nJMP.A STEP\n' > stay.red
"$zunopt" --quiet --hill tiny --seed 4 --rounds 6 --bench stay.red --vary STEP=3..4 --json stay.json stone.red > /dev/null
for index in 0 1; do
  [ "$(jq ".candidates[$index].zuntour_score" stay.json)" -lt 18 ] || fail "stay.red played with the tuned STEP"
  command=$(jq -r ".candidates[$index].zuntour" stay.json)
  replayed=$(PATH=$(dirname "$zuntour"):$PATH eval "$command --quiet" | awk '$1 == "Total" { print $5 }')
  [ "$replayed" = "$(jq ".candidates[$index].zuntour_score" stay.json)" ] ||
    fail "candidate $index against stay.red: its command scores $replayed"
done
# Without --against, -D sets the value in every source: Stay dies at once.
[ "$("$zuntour" --quiet --hill tiny --seed 4 --rounds 6 -D STEP=3 stone.red stay.red | awk '$2 == "Pebble" { print $3 }')" = 18 ] ||
  fail "a round robin's -D did not set STEP in every source"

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

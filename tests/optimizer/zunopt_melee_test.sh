#!/usr/bin/env bash
# Zunopt --melee end to end, on the samples under the tiny hill's rules:
# - every candidate's result is its line in the battle that the command in
#   the JSON plays with Zuntour --melee, in the race and in the validation;
# - the table of a small run, whole; threads do not change the JSON, nor do
#   a raced run's shards merged stage by stage;
# - a melee that cannot be played is refused before any round.
set -euo pipefail
zunopt=$1
zuntour=$2
samples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p bench
cp "$samples"/94/stone.red .
cp "$samples"/bench/imp.red "$samples"/94/paper.red "$samples"/bench/clear.red bench/

fail() {
  echo "FAILED: $*"
  exit 1
}

run=(--melee --hill tiny --seed 11 --rounds 12 --validate 2 --vary STEP=2..16/2 --bench bench/ stone.red)
"$zunopt" "${run[@]}" --threads 1 --json one.json -o best.red > table.txt
"$zunopt" "${run[@]}" --threads 3 --quiet --json three.json
cmp -s one.json three.json || fail "three threads give another JSON than one"
[ "$(jq '.settings.melee' one.json)" = true ] || fail "the JSON does not say the run is a melee"

diff - <(sed '$ d' table.txt) <<'EOF2' || fail "the table of the melee run"
8 candidates against 3 warriors in one battle each in 1 stage (the whole grid), then the 2 best again on placements that no stage used (the validation, which picks the winner):
     Stage  Candidates  Rounds  Matches  Rounds played
         1           8      12        8             96
validation           2      12        2             24
       all                           10            120
Tuning Pebble against 3 warriors in a melee, 8 candidates played, tiny, seed 11
Ranked by the validation: the 2 best of stage 1 played 12 rounds again on placements that no stage used; the others by their last stage's score
Rank  STEP  Rounds  Score  Std. error  Wins  Losses  Ties  Validation  Std. error
   1    12      12  6.250       1.321     2       1     9       5.167       1.134
   2     4      12  4.750       1.213     1       3     8       3.333       0.791
   3    16      12  3.500       0.839     0       4     8           -           -
   4     8      12  3.083       0.874     0       5     7           -           -
   5    10      12  3.083       0.839     0       5     7           -           -
   6     2      12  2.583       0.733     0       5     7           -           -
   7     6      12  2.417       0.657     0       5     7           -           -
   8    14      12  1.083       0.583     0       9     3           -           -
EOF2

# Each command replays the candidate's battle: the candidate is warrior 0,
# its points are the JSON's, and so are its rounds survived alone (wins),
# with others (ties) and lost.
replay() {
  local command=$1
  # shellcheck disable=SC2086
  PATH=$(dirname "$zuntour"):$PATH eval "$command --quiet --csv -" |
    awk -F, '$2 == "0" { ties = 0; for (i = 6; i < NF; ++i) ties += $i; print $4, $5, $NF, ties }'
}
for index in $(seq 0 7); do
  candidate=".candidates[] | select(.index == $index)"
  expected=$(jq -r "$candidate | \"\(.zuntour_score) \(.wins) \(.losses) \(.ties)\"" one.json)
  actual=$(replay "$(jq -r "$candidate | .zuntour" one.json)")
  [ "$expected" = "$actual" ] || fail "candidate $index: Zunopt has $expected, its command plays $actual"
  if [ "$(jq "$candidate | .validation != null" one.json)" = true ]; then
    expected=$(jq -r "$candidate | .validation | \"\(.zuntour_score) \(.wins) \(.losses) \(.ties)\"" one.json)
    actual=$(replay "$(jq -r "$candidate | .validation.zuntour" one.json)")
    [ "$expected" = "$actual" ] || fail "candidate $index's validation: Zunopt has $expected, its command plays $actual"
  fi
done
# The best is the validation's; its score is the replayed points per round.
[ "$(jq -c '[.best.values, .best.decided_by]' one.json)" = '[{"STEP":12},"validation"]' ] ||
  fail "the best is not STEP=12 by the validation"
best_command=$(jq -r '.candidates[] | select(.values.STEP == 12) | .validation.zuntour' one.json)
points=$(replay "$best_command" | cut -d' ' -f1)
[ "$(jq '.best.validation_score' one.json)" = "$(awk -v p="$points" 'BEGIN { printf "%.6f", p / 12 }')" ] ||
  fail "the best's score is not its replayed $points points over 12 rounds"
grep -q '^; Its games: Zuntour --melee --hill tiny ' best.red || fail "best.red's replay is not a melee"
echo "melee of 4: every candidate's result is its battle in Zuntour --melee"

# --- Another score formula, which gives the crowded survivors fewer than
# nothing: every candidate's points, below 0 for some, are those its
# command (which names the formula) plays.
formula='(S==1)*W - 2*(S>1)'
"$zunopt" --melee --hill tiny --seed 11 --rounds 12 --validate 0 --vary STEP=2..16/2 --bench bench/ \
  --score-formula "$formula" --json formula.json stone.red > formula.txt
grep -qF "Tuning Pebble against 3 warriors in a melee scored $formula, 8 candidates played, tiny, seed 11" formula.txt ||
  fail "the table's heading does not name the formula"
[ "$(jq -r '.settings.score_formula' formula.json)" = "$formula" ] || fail "the JSON does not name the formula"
[ "$(jq -r '.settings.score_formula' one.json)" = '(W*W-1)/S' ] || fail "the default formula is not named"
[ "$(jq '[.candidates[] | select(.zuntour_score < 0)] | length' formula.json)" -gt 0 ] ||
  fail "no candidate has fewer than 0 points"
for index in $(seq 0 7); do
  candidate=".candidates[] | select(.index == $index)"
  command=$(jq -r "$candidate | .zuntour" formula.json)
  case $command in *"--score-formula '$formula'"*) ;; *) fail "candidate $index: $command names no formula" ;; esac
  expected=$(jq -r "$candidate | \"\(.zuntour_score) \(.wins) \(.losses) \(.ties)\"" formula.json)
  actual=$(replay "$command")
  [ "$expected" = "$actual" ] || fail "formula, candidate $index: Zunopt has $expected, its command plays $actual"
  # The score is the points per round, negative or not.
  [ "$(jq "$candidate | .score == (.zuntour_score / 12 * 1000000 | round / 1000000)" formula.json)" = true ] ||
    fail "formula, candidate $index: the score is not its points per round"
done
echo "a score formula of negative points: every candidate's result is its battle in Zuntour --melee"

# --- Refused formulas, as Zuntour refuses them, before any round.
refused() {
  local expected=$1
  shift
  status=0
  "$zunopt" --quiet --hill tiny --rounds 2 --vary STEP=2..4 --bench bench/ --json bad.json "$@" stone.red \
    > out.txt 2> err.txt || status=$?
  [ "$status" = 1 ] || fail "$*: ended with $status, not 1"
  diff <(echo "$expected") err.txt || fail "$*: unexpected message"
  [ ! -e bad.json ] || fail "$*: the refused run wrote its JSON"
}
refused "Zunopt: error: --score-formula: needs --melee: duels score 3 a win and 1 a draw" --score-formula 'W'
refused "Zunopt: error: --score-formula: score formula 'W/(S-2)' with W=4 and S=2: column 2: division by zero" \
  --melee --score-formula 'W/(S-2)'
refused "Zunopt: error: --score-formula: score formula 'S*400000' with W=4 and S=3: 1200000 points, outside -1000000 to 1000000" \
  --melee --score-formula 'S*400000'
status=0
"$zunopt" --resume one.json --score-formula W > out.txt 2> err.txt || status=$?
[ "$status" = 1 ] && grep -q -- 'not --score-formula: the run' err.txt || fail "--resume took --score-formula"
echo "formulas without points for some S, and a formula without --melee, are refused"

# --- A raced run in two shards per stage, merged, gives the whole run's JSON.
raced=(--melee --hill tiny --seed 11 --rounds 40 --validate 3 --vary STEP=2..120/2 --bench bench/ stone.red)
"$zunopt" "${raced[@]}" --quiet --json whole.json > /dev/null
"$zunopt" "${raced[@]}" --quiet --dry-run --json part.json > /dev/null
[ "$(jq -c '[.settings.stages[].candidates]' whole.json)" = '[60,20,3]' ] ||
  fail "the melee of 60 candidates is not raced in two stages and the validation"
for stage in 1 2 3; do
  for shard in 1 2; do
    "$zunopt" --quiet --resume part.json --shard "$shard/2" --json "shard$shard.json" > /dev/null
  done
  "$zunopt" --quiet --merge shard1.json shard2.json --json part.json > /dev/null
done
cmp -s whole.json part.json || fail "the shards of the melee, merged, give another JSON than the whole run"
echo "raced melee: shards merged stage by stage give the whole run's JSON"

# --- Refused: more warriors than one battle holds.
mkdir many
for i in $(seq 1 36); do cp bench/imp.red "many/imp$i.red"; done
status=0
"$zunopt" --quiet --melee --hill tiny --rounds 2 --vary STEP=2..4 --bench many/ --json bad.json stone.red \
  > out.txt 2> err.txt || status=$?
[ "$status" = 1 ] || fail "36 benchmark warriors: ended with $status, not 1"
diff <(echo "Zunopt: error: --melee: 36 benchmark warriors and the candidate are more than the 36 warriors of one battle") \
  err.txt || fail "36 benchmark warriors: unexpected message"
[ ! -e bad.json ] || fail "the refused run wrote its JSON"
rm "many/imp36.red"
"$zunopt" --quiet --melee --hill tiny --rounds 2 --validate 0 --vary STEP=2..2 --bench many/ --json ok.json stone.red > /dev/null ||
  fail "35 benchmark warriors and the candidate are refused"
echo "a melee of more than 36 is refused, one of 36 plays"

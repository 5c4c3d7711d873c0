#!/usr/bin/env bash
# Submits the README's Slurm example, its job-array script and its merge job
# exactly as printed, to a one-node cluster started for this test:
# - played in full, the merged table, JSON and CSV are byte for byte those of
#   one run without shards;
# - with one task made to fail (its output file is a directory), that task
#   fails with Zuntour's message, and the merge job fails with a message that
#   names the shard at fault and writes no JSON or CSV.
# Skipped (exit code 77) where Slurm cannot start.
set -euo pipefail
zuntour=$1
samples=$2
readme=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)

source "$here/../support/slurm_cluster.sh"
cleanup() {
  local status=$?
  [ "$status" = 0 ] || [ "$status" = "$SLURM_CLUSTER_SKIP" ] || slurm_cluster_logs
  slurm_cluster_stop
  rm -rf "$work"
}
trap cleanup EXIT

# The README's blocks: the first two indented blocks after the paragraph that
# introduces the job array.
readme_block() {
  awk -v want="$1" '
    found && /^    / { if (!inside) { count++; inside = 1 } if (count == want) print substr($0, 5); next }
    found && inside && /[^ ]/ { inside = 0; if (count >= want) exit }
    /^As a Slurm job array/ { found = 1 }' "$readme"
}
shards_script=$(readme_block 1)
submission=$(readme_block 2)
case $shards_script in
  '#!/bin/sh'*'#SBATCH --array'*Zuntour*) ;;
  *) echo "the README's job-array script was not found:"; echo "$shards_script"; exit 1 ;;
esac
case $submission in
  *'sbatch --parsable shards.sh'*--dependency*) ;;
  *) echo "the README's submission commands were not found:"; echo "$submission"; exit 1 ;;
esac
cpus_per_task=$(sed -n 's/.*--cpus-per-task=\([0-9]*\).*/\1/p' <<< "$shards_script")
if [ "$(nproc)" -lt "${cpus_per_task:-1}" ]; then
  echo "SKIPPED: the README's tasks ask for ${cpus_per_task} cores; this machine has $(nproc)"
  exit "$SLURM_CLUSTER_SKIP"
fi

slurm_cluster_start "$work"
export PATH=$(dirname "$zuntour"):$PATH

# Two tournaments in directories of their own, as a user would lay them out:
# four quick warriors, six pairs in eight shards (the last two hold none),
# and two warriors for the one that fails.
hill() {
  local name=$1 warrior
  shift
  mkdir -p "$work/$name/hill"
  for warrior in "$@"; do
    cp "$samples/$warrior" "$work/$name/hill/"
  done
  printf '%s\n' "$shards_script" > "$work/$name/shards.sh"
}
hill whole bomber.red scanner.red sitter.red stepper.red
hill failing bomber.red sitter.red
mkdir "$work/failing/shard3.json"

# Runs the submission commands as printed; prints the array's and the merge's
# job ids.
submit() {
  local output
  output=$(cd "$1" && sh -e -c "$submission"$'\necho "array $jobid"')
  sed -n 's/^Submitted batch job \([0-9]*\)$/\1/p; s/^array \([0-9]*\)$/\1/p' <<< "$output" | sort -n | tr '\n' ' '
}
read -r whole_array whole_merge <<< "$(submit "$work/whole")"
read -r failing_array failing_merge <<< "$(submit "$work/failing")"

# One line per job or array task: ID STATE EXIT_CODE.
job_states() {
  scontrol -o show job "$1" | sed -E '
    s/.* ArrayJobId=([0-9]+) ArrayTaskId=([0-9-]+) .* JobState=([A-Z_]+) .* ExitCode=([0-9:]+) .*/\1_\2 \3 \4/; t
    s/^JobId=([0-9]+) .* JobState=([A-Z_]+) .* ExitCode=([0-9:]+) .*/\1 \2 \3/'
}
wait_for() {
  for _ in $(seq 600); do
    if ! job_states "$1" | grep -q -E ' (PENDING|RUNNING|CONFIGURING|COMPLETING|SUSPENDED) '; then
      return
    fi
    sleep 0.2
  done
  echo "job $1 did not end within two minutes:"
  job_states "$1"
  exit 1
}

# The unsharded run plays while the cluster does.
cd "$work/whole"
zuntour_args=$(sed -n 's/^Zuntour \(--quiet --seed [0-9]* --rounds [0-9]*\) .*/\1/p' shards.sh)
[ -n "$zuntour_args" ] || { echo "the job-array script no longer starts with Zuntour --quiet --seed N --rounds N"; exit 1; }
# shellcheck disable=SC2086
Zuntour $zuntour_args --json one.json --csv one.csv hill/*.red > one.txt

for job in "$whole_array" "$whole_merge" "$failing_array" "$failing_merge"; do
  wait_for "$job"
done

expect_states() {
  local expected actual
  expected=$(cat)
  actual=$(job_states "$1" | sort -V)
  if [ "$expected" != "$actual" ]; then
    echo "job $1: expected"; echo "$expected"; echo "but got"; echo "$actual"
    exit 1
  fi
}
expect_states "$whole_array" <<< "$(for i in $(seq 8); do echo "${whole_array}_$i COMPLETED 0:0"; done)"
expect_states "$whole_merge" <<< "$whole_merge COMPLETED 0:0"
cmp one.json hill.json
cmp one.csv hill.csv
# The table matches; the last line of a played run also gives its timing.
diff <(sed '$ s/ in .*//' one.txt) "slurm-$whole_merge.out"
echo "README's job array and merge: same table, JSON and CSV as one run"

cd "$work/failing"
expect_states "$failing_array" <<< "$(for i in $(seq 8); do
  if [ "$i" = 3 ]; then echo "${failing_array}_3 FAILED 1:0"; else echo "${failing_array}_$i COMPLETED 0:0"; fi
done)"
expect_states "$failing_merge" <<< "$failing_merge FAILED 1:0"
diff <(echo "shard3.json: error: cannot write: Is a directory") "slurm-${failing_array}_3.out"
diff <(echo "shard3.json: error: is a directory, not a tournament result") "slurm-$failing_merge.out"
leftovers=$(ls hill.json hill.csv 2>/dev/null || true)
[ -z "$leftovers" ] || { echo "a failed merge wrote $leftovers"; exit 1; }
echo "README's job array with shard 3 failing: the merge fails with its message and writes nothing"

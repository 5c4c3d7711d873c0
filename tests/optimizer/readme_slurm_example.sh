#!/usr/bin/env bash
# Submits the README's Slurm example of Zunopt, its job-array script and its
# loop of stages, exactly as printed, to a one-node cluster started for this
# test, on a small run of its own (two stages and the validation, against
# three samples) begun with a dry run as the README begins it. The loop runs a stage more than
# the run has, which must change nothing. The merged results, table and
# best source are those of one run without shards.
# Skipped (exit code 77) where Slurm cannot start.
set -euo pipefail
zunopt=$1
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

# The README's blocks: the indented blocks after the paragraph that
# introduces Zunopt's job array.
readme_block() {
  awk -v want="$1" '
    found && /^    / { if (!inside) { count++; inside = 1 } if (count == want) print substr($0, 5); next }
    found && inside && /[^ ]/ { inside = 0; if (count >= want) exit }
    /^On a Slurm cluster, each stage of a run/ { found = 1 }' "$readme"
}
dry_run=$(readme_block 1)
stage_script=$(readme_block 2)
submission=$(readme_block 3)
case $dry_run in
  'Zunopt --dry-run'*--json\ tuning.json*) ;;
  *) echo "the README's dry run was not found:"; echo "$dry_run"; exit 1 ;;
esac
case $stage_script in
  '#!/bin/sh'*'#SBATCH --array'*'Zunopt'*--resume\ tuning.json*) ;;
  *) echo "the README's job-array script was not found:"; echo "$stage_script"; exit 1 ;;
esac
case $submission in
  *'sbatch --parsable $after stage.sh'*--dependency*'Zunopt --merge'*) ;;
  *) echo "the README's submission commands were not found:"; echo "$submission"; exit 1 ;;
esac
cpus_per_task=$(sed -n 's/.*--cpus-per-task=\([0-9]*\).*/\1/p' <<< "$stage_script")
if [ "$(nproc)" -lt "${cpus_per_task:-1}" ]; then
  echo "SKIPPED: the README's tasks ask for ${cpus_per_task} cores; this machine has $(nproc)"
  exit "$SLURM_CLUSTER_SKIP"
fi

slurm_cluster_start "$work"
export PATH=$(dirname "$zunopt"):$PATH

# The run: the README's dry run with a smaller grid, fewer rounds and a
# smaller benchmark, laid out as the README lays it out.
mkdir -p "$work/run/bench"
cd "$work/run"
cp "$samples/94/stone.red" .
cp "$samples/bench/imp.red" "$samples/bench/clear.red" "$samples/bomber.red" bench/
printf '%s\n' "$stage_script" > stage.sh
small=(--hill tiny --seed 7 --rounds 24 --vary STEP=1..40 --bench bench/ stone.red)
Zunopt --dry-run "${small[@]}" --json tuning.json > /dev/null
[ "$(jq '.settings.stages | length' tuning.json)" = 3 ] ||
  { echo "the small run is not of two stages and the validation"; exit 1; }
Zunopt --quiet "${small[@]}" --json one.json -o one.red > one.txt

output=$(sh -e -c "$submission"$'\necho "last $merge"')
last_merge=$(sed -n 's/^last \([0-9]*\)$/\1/p' <<< "$output")
[ -n "$last_merge" ] || { echo "the submission named no merge job:"; echo "$output"; exit 1; }

# Every job, of every stage: ID STATE EXIT_CODE.
job_states() {
  scontrol -o show job | sed -E '
    s/.* ArrayJobId=([0-9]+) ArrayTaskId=([0-9-]+) .* JobState=([A-Z_]+) .* ExitCode=([0-9:]+) .*/\1_\2 \3 \4/; t
    s/^JobId=([0-9]+) .* JobState=([A-Z_]+) .* ExitCode=([0-9:]+) .*/\1 \2 \3/'
}
for _ in $(seq 900); do
  job_states | grep -q -E ' (PENDING|RUNNING|CONFIGURING|COMPLETING|SUSPENDED) ' || break
  sleep 0.2
done
if job_states | grep -v -E ' COMPLETED 0:0$'; then
  echo "the jobs above did not all complete"
  exit 1
fi
cmp one.json tuning.json
cmp one.red tuned.red
# The last merge prints the table that the run printed, without its timing.
diff <(sed '$ d' one.txt | sed '1,/^ *all /d') "slurm-$last_merge.out"
echo "README's stages as job arrays: the same results, table and best source as one run"

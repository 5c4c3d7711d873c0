# A one-node Slurm cluster for one test, sourced by a bash script:
#
#   source slurm_cluster.sh
#   slurm_cluster_start "$work"    # exits with 77 (skip) where Slurm cannot start
#   ... sbatch, squeue, scontrol see this cluster through SLURM_CONF ...
#
# The cluster is this machine with all its cores. Its configuration, munge
# key, state, spool, sockets and logs live in a directory of their own under
# the given one; nothing outside it is read or written. munged, slurmctld and
# slurmd run in the foreground as children of the test and are stopped by
# their process ids, after the jobs left are cancelled, however the test ends:
# slurm_cluster_start installs an EXIT trap that calls slurm_cluster_stop
# unless the test has an EXIT trap of its own, which must then call it.
# A termination signal ends the test through its EXIT trap.

SLURM_CLUSTER_SKIP=77
slurm_cluster_pids=()

slurm_cluster_skip() {
  echo "SKIPPED: $*" >&2
  slurm_cluster_stop
  exit "$SLURM_CLUSTER_SKIP"
}

slurm_cluster_stop() {
  local pid
  if [ -n "${slurm_cluster_controller:-}" ] && kill -0 "$slurm_cluster_controller" 2>/dev/null; then
    scancel --partition=test > /dev/null 2>&1 || true
    for _ in $(seq 50); do
      [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break
      sleep 0.1
    done
  fi
  for pid in "${slurm_cluster_pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  # Each daemon gets a few seconds to finish, then is killed.
  for pid in "${slurm_cluster_pids[@]}"; do
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  slurm_cluster_pids=()
  slurm_cluster_controller=
}

# Shows the end of each daemon's log, for a failure or a skip.
slurm_cluster_logs() {
  local log
  [ -n "${slurm_cluster_dir:-}" ] || return 0
  for log in "$slurm_cluster_dir"/log/*.log; do
    [ -s "$log" ] || continue
    echo "--- last lines of $(basename "$log")" >&2
    tail -n 15 "$log" >&2
  done
}

# A TCP port on the loopback interface that nothing listens on.
slurm_cluster_free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
  slurm_cluster_skip "no free TCP port for the Slurm daemons"
}

slurm_cluster_start() {
  local parent=$1
  [ -n "$(trap -p EXIT)" ] || trap slurm_cluster_stop EXIT
  trap 'exit 143' TERM INT HUP
  PATH=$PATH:/usr/sbin
  local program
  for program in munged mungekey slurmctld slurmd sbatch sinfo scontrol; do
    command -v "$program" > /dev/null ||
      slurm_cluster_skip "$program is not installed (Debian: apt-get install slurm-wlm munge)"
  done
  [ "$(id -u)" = 0 ] || slurm_cluster_skip "the Slurm daemons of this test run as root"

  slurm_cluster_dir=$parent/slurm
  local dir=$slurm_cluster_dir
  mkdir -p "$dir"/{munge,state,spool,log}
  chmod 700 "$dir" "$dir"/munge

  mungekey --create --keyfile="$dir/munge/munge.key" > /dev/null 2>&1 ||
    slurm_cluster_skip "mungekey cannot create a key"
  munged --force --key-file="$dir/munge/munge.key" --socket="$dir/munge/socket" \
    --pid-file="$dir/munge/munged.pid" --seed-file="$dir/munge/seed" --log-file="$dir/log/munged.log" \
    --foreground > /dev/null 2>&1 &
  slurm_cluster_pids+=($!)

  local node cpus ctld_port node_port
  node=$(hostname -s)
  cpus=$(nproc)
  ctld_port=$(slurm_cluster_free_port)
  node_port=$(slurm_cluster_free_port)
  [ "$ctld_port" != "$node_port" ] || node_port=$((ctld_port + 1))
  cat > "$dir/slurm.conf" <<EOF
ClusterName=zuntest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/pgid
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
MinJobAge=600
SchedulerParameters=sched_interval=1
PlugStackConfig=$dir/plugstack.conf
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
  : > "$dir/plugstack.conf"
  export SLURM_CONF=$dir/slurm.conf

  # munged is ready once its socket exists.
  for _ in $(seq 50); do
    [ -S "$dir/munge/socket" ] && break
    sleep 0.1
  done
  [ -S "$dir/munge/socket" ] || { slurm_cluster_logs; slurm_cluster_skip "munged did not start"; }

  slurmctld -D -i -f "$dir/slurm.conf" > "$dir/log/slurmctld.out" 2>&1 &
  slurm_cluster_controller=$!
  slurm_cluster_pids+=($!)
  slurmd -D -f "$dir/slurm.conf" -N "$node" > "$dir/log/slurmd.out" 2>&1 &
  slurm_cluster_pids+=($!)

  # The node is up once the controller reports it idle.
  local state=
  for _ in $(seq 300); do
    state=$(sinfo -h -N -n "$node" -o %T 2>/dev/null || true)
    [ "$state" = idle ] && break
    sleep 0.1
  done
  if [ "$state" != idle ]; then
    slurm_cluster_logs
    slurm_cluster_skip "the Slurm node did not become idle within 30 seconds (state: ${state:-none})"
  fi
}

#!/usr/bin/env bash
# cluster.sh -- a Redis directory and N varnet-server nodes on this machine, on consecutive ports.
#
#   scripts/cluster.sh run N   [options]   start everything, stay in the foreground, stop it all on Ctrl-C
#   scripts/cluster.sh start N [options]   start everything in the background and return
#   scripts/cluster.sh stop    [--dir D]   stop what `start` started (and only that), at once
#   scripts/cluster.sh status  [--dir D]   list the processes `start` started and whether they run
#   scripts/cluster.sh restart NAME [--now] [--dir D]
#                                          restart one node (node-K, or K) with its own settings while
#                                          the others run: it drains first (its running matches end,
#                                          new players go to the other nodes); --now skips the drain;
#                                          returns once the node has registered with the directory
#
# Logs are kept: each node appends to D/node-K.log (D/redis.log for Redis); a log over 50 MiB
# at a start moves to .1 (one old log kept).
#
# Options:
#   --base-port P     first node's UDP port (default 47800; node k listens on P+k-1)
#   --redis-port R    Redis TCP port (default 6390)
#   --bind ADDR       address the nodes and Redis listen on (default 127.0.0.1)
#   --public-host H   host name clients are sent to (default: --bind)
#   --dir D           where pids, logs, the generated secret and each node's key live (default .cluster)
#   --secret-file F   the cluster secret (default: a random one made in D, mode 600)
#   --heartbeat-ms MS directory heartbeat (default 1000)
#   -- ARGS           passed on to every varnet-server (e.g. -- --max-rooms 500)
#
# VARNET_SERVER and REDIS_SERVER name the executables (default build/bin/varnet-server beside
# this script's project, and redis-server from PATH).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
cmd="${1:-}"
[ -n "$cmd" ] && shift || true
count="" target=""
if [ "$cmd" = restart ]; then
  target="${1:-}"
  [ -n "$target" ] && shift || true
  [[ "$target" =~ ^[0-9]+$ ]] && target="node-$target"
  if ! [[ "$target" =~ ^node-[0-9]+$ ]]; then
    echo "cluster.sh: restart needs a node's name (node-K, or K)" >&2
    exit 2
  fi
fi
if [ "$cmd" = run ] || [ "$cmd" = start ]; then
  count="${1:-}"
  [ -n "$count" ] && shift || true
  if ! [[ "$count" =~ ^[0-9]+$ ]] || [ "$count" -lt 1 ] || [ "$count" -gt 64 ]; then
    echo "cluster.sh: $cmd needs a node count of 1..64" >&2
    exit 2
  fi
fi

base_port=47800 redis_port=6390 bind=127.0.0.1 public_host="" dir=".cluster" secret_file="" heartbeat=1000 now=0
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --base-port) base_port="$2"; shift 2 ;;
    --redis-port) redis_port="$2"; shift 2 ;;
    --bind) bind="$2"; shift 2 ;;
    --public-host) public_host="$2"; shift 2 ;;
    --dir) dir="$2"; shift 2 ;;
    --secret-file) secret_file="$2"; shift 2 ;;
    --heartbeat-ms) heartbeat="$2"; shift 2 ;;
    --now) now=1; shift ;;
    --) shift; extra=("$@"); break ;;
    *) echo "cluster.sh: unknown option '$1'" >&2; exit 2 ;;
  esac
done
public_host="${public_host:-$bind}"
server="${VARNET_SERVER:-$here/build/bin/varnet-server}"
redis="${REDIS_SERVER:-redis-server}"

# A pid file's process runs (an exited one not yet reaped by its new parent counts as gone).
alive() {
  [ -f "$1" ] || return 1
  local pid state
  pid="$(cat "$1")"
  kill -0 "$pid" 2>/dev/null || return 1
  state="$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -c1)"
  [ "$state" != Z ]
}

# Keeps one old log: a log past 50 MiB moves to .1 before the next start appends.
rotate() {
  if [ -f "$1" ] && [ "$(stat -c %s "$1")" -gt $((50 * 1024 * 1024)) ]; then mv -f "$1" "$1.1"; fi
}

stop_all() {
  [ -d "$dir" ] || return 0
  local f
  # Nodes first, so they leave the directory while it is still there. SIGINT: a node closes at
  # once, telling its players why (SIGTERM would let their matches end first).
  for f in "$dir"/node-*.pid "$dir"/redis.pid; do
    [ -f "$f" ] || continue
    if alive "$f"; then kill -INT "$(cat "$f")" 2>/dev/null || true; fi
  done
  for f in "$dir"/node-*.pid "$dir"/redis.pid; do
    [ -f "$f" ] || continue
    for _ in $(seq 50); do alive "$f" || break; sleep 0.1; done
    if alive "$f"; then kill -KILL "$(cat "$f")" 2>/dev/null || true; fi
    rm -f "$f"
  done
}

start_all() {
  if ! command -v "$redis" >/dev/null 2>&1; then
    echo "cluster.sh: $redis not found (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
  if [ ! -x "$server" ]; then
    echo "cluster.sh: $server not found; build it first (cmake --build --preset release)" >&2
    exit 1
  fi
  mkdir -p "$dir"
  for f in "$dir"/*.pid; do
    if [ -f "$f" ] && alive "$f"; then
      echo "cluster.sh: a cluster from $dir is still running; stop it first" >&2
      exit 1
    fi
  done
  if [ -z "$secret_file" ]; then
    secret_file="$dir/cluster-secret"
    if [ ! -s "$secret_file" ]; then
      (umask 077; head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$secret_file")
    fi
  fi

  rotate "$dir/redis.log"
  "$redis" --port "$redis_port" --bind "$bind" --save '' --appendonly no --daemonize no \
    >> "$dir/redis.log" 2>&1 &
  echo $! > "$dir/redis.pid"
  for _ in $(seq 50); do
    if (exec 3<>"/dev/tcp/$bind/$redis_port") 2>/dev/null; then break; fi
    sleep 0.1
  done
  if ! alive "$dir/redis.pid"; then
    echo "cluster.sh: Redis did not start on $bind:$redis_port (see $dir/redis.log)" >&2
    stop_all
    exit 1
  fi

  local k port
  for k in $(seq "$count"); do
    port=$((base_port + k - 1))
    # Kept, so that `restart` starts the node again exactly so.
    printf '%s\0' --bind "$bind" --port "$port" --public-address "$public_host:$port" \
      --directory "redis://$bind:$redis_port" --node-name "node-$k" --cluster-secret-file "$secret_file" \
      --key-file "$dir/node-$k.key" --heartbeat-ms "$heartbeat" "${extra[@]}" > "$dir/node-$k.args"
    start_node "node-$k"
  done
  sleep 0.5
  for k in $(seq "$count"); do
    if ! alive "$dir/node-$k.pid"; then
      echo "cluster.sh: node-$k did not start (see $dir/node-$k.log)" >&2
      stop_all
      exit 1
    fi
  done
  echo "cluster.sh: Redis on $bind:$redis_port, $count node(s) on $public_host:$base_port..$((base_port + count - 1)); logs in $dir"
}

start_node() {
  local name="$1" args
  mapfile -d '' args < "$dir/$name.args"
  rotate "$dir/$name.log"
  "$server" "${args[@]}" >> "$dir/$name.out" 2>> "$dir/$name.log" &
  echo $! > "$dir/$name.pid"
}

# The node's --drain-seconds as started (120 when not given).
drain_seconds() {
  local args i
  mapfile -d '' args < "$dir/$1.args"
  for ((i = 0; i < ${#args[@]} - 1; i++)); do
    if [ "${args[i]}" = --drain-seconds ]; then echo "${args[i + 1]}"; return; fi
  done
  echo 120
}

restart_node() {
  local name="$target" f="$dir/$target.pid" limit i
  if [ ! -f "$dir/$name.args" ]; then
    echo "cluster.sh: no $name was started from $dir" >&2
    exit 1
  fi
  if alive "$f"; then
    if [ "$now" = 1 ]; then
      kill -INT "$(cat "$f")" 2>/dev/null || true
      limit=10
    else
      limit=$(($(drain_seconds "$name") + 15))
      echo "cluster.sh: $name drains (its running matches end; at most ${limit}s)"
      kill -TERM "$(cat "$f")" 2>/dev/null || true
    fi
    for ((i = 0; i < limit * 5; i++)); do alive "$f" || break; sleep 0.2; done
    if alive "$f"; then
      echo "cluster.sh: $name is still running after ${limit}s; stopping it at once" >&2
      kill -INT "$(cat "$f")" 2>/dev/null || true
      for _ in $(seq 25); do alive "$f" || break; sleep 0.2; done
      if alive "$f"; then kill -KILL "$(cat "$f")" 2>/dev/null || true; fi
    fi
  fi
  local before=0
  rotate "$dir/$name.log"
  [ -f "$dir/$name.log" ] && before=$(stat -c %s "$dir/$name.log")
  start_node "$name"
  # Up when its new lines say it registered with the directory (bounded: a node that cannot reach
  # Redis keeps running and retrying, which is said, not waited for).
  for _ in $(seq 50); do
    alive "$f" || break
    if tail -c +"$((before + 1))" "$dir/$name.log" 2>/dev/null | grep -q "node '$name' registered"; then
      echo "cluster.sh: $name runs again (pid $(cat "$f")) and is registered; log appended in $dir/$name.log"
      return 0
    fi
    sleep 0.2
  done
  if ! alive "$f"; then
    echo "cluster.sh: $name did not start again (see $dir/$name.log)" >&2
    exit 1
  fi
  echo "cluster.sh: $name runs again (pid $(cat "$f")) but has not registered with the directory yet (see $dir/$name.log)"
}

status() {
  local f any=0
  for f in "$dir"/redis.pid "$dir"/node-*.pid; do
    [ -f "$f" ] || continue
    any=1
    if alive "$f"; then echo "$(basename "$f" .pid): running (pid $(cat "$f"))"; else echo "$(basename "$f" .pid): stopped"; fi
  done
  [ $any = 1 ] || echo "cluster.sh: nothing started from $dir"
}

case "$cmd" in
  run)
    trap 'stop_all; exit 0' INT TERM
    start_all
    echo "cluster.sh: Ctrl-C stops everything"
    while true; do sleep 1; done
    ;;
  start) start_all ;;
  stop) stop_all ;;
  status) status ;;
  restart) restart_node ;;
  *) sed -n '2,28p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac

#!/usr/bin/env bash
# cluster-restart.sh SCRIPT VARNET_SERVER -- scripts/cluster.sh as an operator uses it: a private
# Redis and two nodes, one node restarted with a drain and then with --now while the other runs;
# each time it must come back on its own settings, register again and keep its log.
set -u
script=$1 server=$2
for tool in redis-server redis-cli; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed (scripts/install-deps.sh installs it); skipped"
    exit 77
  fi
done
dir=$(mktemp -d)
trap 'VARNET_SERVER="$server" "$script" stop --dir "$dir" >/dev/null 2>&1; rm -rf "$dir"' EXIT
fail() {
  echo "FAIL: $*"
  for f in "$dir"/*.log; do [ -f "$f" ] && { echo "--- $f"; tail -n 20 "$f"; }; done
  exit 1
}

# Free ports: cluster.sh takes a base (the nodes are on base and base+1) and a Redis port, so the
# test picks ports no socket holds now and starts again on others if one was taken meanwhile.
in_use() {
  local hex
  hex=$(printf ':%04X ' "$1")
  cat /proc/net/tcp /proc/net/tcp6 /proc/net/udp /proc/net/udp6 2>/dev/null | awk '{print $2}' | grep -q "$hex"
}
free_port() {
  local p
  for _ in $(seq 200); do
    p=$((20000 + RANDOM % 30000))
    if ! in_use "$p" && ! in_use "$((p + 1))"; then echo "$p"; return 0; fi
  done
  return 1
}

# cluster.sh COMMAND [COUNT|NAME] with this test's folder; what follows `--` goes to the nodes.
cluster() {
  local c=$1
  shift
  case "$c" in
    start | restart) VARNET_SERVER="$server" "$script" "$c" "$1" --dir "$dir" "${@:2}" ;;
    *) VARNET_SERVER="$server" "$script" "$c" --dir "$dir" "$@" ;;
  esac
}
redis() { redis-cli -h 127.0.0.1 -p "$redis_port" "$@"; }
pid_of() { cat "$dir/$1.pid"; }
# An exited node nobody has reaped yet counts as gone, as cluster.sh counts it.
running() {
  kill -0 "$1" 2>/dev/null || return 1
  [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" != Z ]
}
# The node's line in the directory (address, rooms, limit, incarnation), empty when absent.
entry() { redis GET "varnet:node:$1" | tr '\n' ' '; }
wait_registered() {
  for _ in $(seq 150); do
    [ -n "$(redis GET "varnet:node:$1")" ] && return 0
    sleep 0.1
  done
  return 1
}

started=0
for _ in 1 2 3 4 5; do
  base=$(free_port) && redis_port=$(free_port) || fail "no free port"
  [ "$redis_port" = "$base" ] || [ "$redis_port" = "$((base + 1))" ] && continue
  if cluster start 2 --base-port "$base" --redis-port "$redis_port" --heartbeat-ms 200 \
       -- --stats-interval-ms 0 --drain-seconds 20 > "$dir/start.out" 2>&1; then
    started=1
    break
  fi
done
[ $started = 1 ] || fail "the cluster did not start: $(cat "$dir/start.out")"
wait_registered node-1 && wait_registered node-2 || fail "the nodes did not register"

# Bad names are refused before anything is touched.
while read -r want args; do
  # shellcheck disable=SC2086
  cluster restart $args > "$dir/bad.out" 2>&1
  rc=$?
  [ "$rc" = "$want" ] || fail "restart $args: exit $rc, expected $want ($(cat "$dir/bad.out"))"
done <<'EOF'
2 nodeX
2 ../node-1
1 node-7
EOF

other_pid=$(pid_of node-2)
other_entry=$(entry node-2)
for how in drain --now; do
  old_pid=$(pid_of node-1)
  old_entry=$(entry node-1)
  old_log=$(wc -l < "$dir/node-1.log")
  if [ "$how" = drain ]; then out=$(cluster restart node-1 2>&1); else out=$(cluster restart 1 --now 2>&1); fi
  [ $? = 0 ] || fail "restart ($how): $out"
  echo "$out" | grep -q "registered" || fail "restart ($how) did not report the registration: $out"
  new_pid=$(pid_of node-1)
  [ "$new_pid" != "$old_pid" ] || fail "restart ($how): the same process still runs"
  running "$old_pid" && fail "restart ($how): the old process $old_pid still runs"
  running "$new_pid" || fail "restart ($how): the new process is not running"
  wait_registered node-1 || fail "restart ($how): node-1 is not in the directory"
  new_entry=$(entry node-1)
  new_address=${new_entry%% *}
  [ "${new_address%%#*}" = "127.0.0.1:$base" ] || fail "restart ($how): node-1 is at '$new_address', not its own port $base"
  old_address=${old_entry%% *}
  [ "${new_address#*#}" = "${old_address#*#}" ] || fail "restart ($how): node-1 came back with another key: '$new_address' was '$old_address'"
  [ "$new_entry" != "$old_entry" ] || fail "restart ($how): the directory still holds the old registration"
  [ "$(wc -l < "$dir/node-1.log")" -gt "$old_log" ] || fail "restart ($how): nothing appended to the log"
  head -n "$old_log" "$dir/node-1.log" | grep -q "listening" || fail "restart ($how): the earlier log was not kept"
  if [ "$how" = drain ]; then
    grep -q "draining" "$dir/node-1.log" || fail "restart (drain): the node did not drain"
  fi
  [ "$(pid_of node-2)" = "$other_pid" ] && running "$other_pid" || fail "restart ($how) touched node-2"
  [ -n "$(entry node-2)" ] || fail "node-2 left the directory while node-1 restarted"
done
[ "$(entry node-2 | cut -d' ' -f4)" = "$(echo "$other_entry" | cut -d' ' -f4)" ] || fail "node-2 registered anew"

cluster status | grep -q "node-1: running" || fail "status: $(cluster status)"
cluster stop > /dev/null 2>&1
for n in node-1 node-2 redis; do
  [ -f "$dir/$n.pid" ] && fail "$n's pid file is left after stop"
done
echo "restarted node-1 with a drain and with --now while node-2 ran"

#!/usr/bin/env bash
# netbed.sh -- a network test bed: the service and its clients in network namespaces of their own,
# joined by a bridge, each client's link impaired with delay, jitter, loss, duplication, reordering
# and a bandwidth cap (vde_switch + wirefilter; this needs no netem), partitions and extra loss
# with nftables. Needs root. Every name it makes starts with the prefix (default ftbed-), and
# `down` (also run on any exit of `loadgen`/`matrix`) removes all of them.
#
#   scripts/netbed.sh up mobile            # service host 10.77.0.1, clients 10.77.0.11, .12, ...
#   scripts/netbed.sh exec srv build/bin/varnet-server --bind 10.77.0.1
#   scripts/netbed.sh exec c1 build/bin/fireteam --headless --bot --server 10.77.0.1:47800
#   scripts/netbed.sh partition 3          # nothing reaches or leaves the service for 3 s
#   scripts/netbed.sh loss 5               # 5 % more loss at the service, both ways (0: off)
#   scripts/netbed.sh down
#   scripts/netbed.sh loadgen bad-mobile --rooms 10 --clients 20 --seconds 20
#   scripts/netbed.sh matrix               # every profile, Varnet and the ENet relay, JSON lines
#   scripts/netbed.sh burst mobile [--enet]   # a join's replay: 1,500 messages from the service's host
#   scripts/netbed.sh game bad-mobile      # a 6-bot match of game processes; do their reports agree?
#   scripts/netbed.sh avatar mobile        # how far a remote avatar is drawn from its owner's pose
#
# Profiles (the client link's impairment; each figure applies to each direction, so a round trip
# pays the delay twice and the loss twice):
#   lan         1 ms
#   broadband   15 ms +- 2.5, 0.1 % loss                  (a 30 ms +- 5 round trip)
#   mobile      60 ms +- 20, 2 % loss                     (120 ms +- 40)
#   jitter      mobile's delay and jitter, nothing lost
#   bad-mobile  125 ms +- 40, 5 % loss, 1 % duplicated, reordered, 1 Mbit/s   (250 ms +- 80)
#   outage      broadband, and `loadgen` cuts the service off for 3 s in the middle of the run
set -euo pipefail

PREFIX=${NETBED_PREFIX:-ftbed-}
CLIENTS=${NETBED_CLIENTS:-2}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${NETBED_BIN:-$ROOT/build/bin}
NET=10.77.0
SRV_IP=$NET.1
PORT=47800

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 2; }

while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) PREFIX=$2; shift 2 ;;
    --clients) CLIENTS=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || usage
[ "$(id -u)" -eq 0 ] || { echo "netbed: needs root (network namespaces)" >&2; exit 1; }
case "$PREFIX" in *[!a-z0-9-]*|"") echo "netbed: the prefix takes a-z, 0-9 and -" >&2; exit 2 ;; esac
[ "${#PREFIX}" -le 8 ] || { echo "netbed: a prefix of at most 8 characters (interface names are short)" >&2; exit 2; }
[ "$CLIENTS" -ge 1 ] && [ "$CLIENTS" -le 8 ] || { echo "netbed: 1 to 8 client hosts" >&2; exit 2; }

STATE=/run/netbed-$PREFIX
HUB=${PREFIX}net          # the namespace holding the bridges, taps, switches and filters
ns() { echo "${PREFIX}$1"; }
in_ns() { local n=$1; shift; ip netns exec "$n" "$@"; }

profile_args() {
  case "$1" in
    lan) echo "-d 1" ;;
    broadband|outage) echo "-d 15+2.5 -l 0.1" ;;
    mobile) echo "-d 60+20 -l 2" ;;
    jitter) echo "-d 60+20" ;;
    bad-mobile) echo "-d 125+40 -l 5 -D 1 -N -b 125000 -c 65536" ;;
    *) return 1 ;;
  esac
}

mac() { printf '02:77:00:00:00:%02x' "$1"; }

up() {
  local profile=$1 args
  args=$(profile_args "$profile") || { echo "netbed: no profile '$profile' (lan broadband mobile jitter bad-mobile outage)" >&2; exit 2; }
  [ ! -e "$STATE" ] || { echo "netbed: a bed with prefix $PREFIX is up; '$0 --prefix $PREFIX down' first" >&2; exit 1; }
  mkdir -p "$STATE"
  echo "$profile" > "$STATE/profile"
  ip netns add "$HUB"
  in_ns "$HUB" ip link set lo up
  in_ns "$HUB" ip link add "${PREFIX}br" type bridge
  in_ns "$HUB" ip link set "${PREFIX}br" up
  # The service: a plain link onto the bridge.
  add_host srv 1 ""
  local i
  for ((i = 1; i <= CLIENTS; i++)) do add_host "c$i" $((10 + i)) "$args"; done
  # Static neighbours: a lost ARP exchange would stall a host for a second, which no real
  # access link does.
  local hosts=("srv:1") h a b
  for ((i = 1; i <= CLIENTS; i++)) do hosts+=("c$i:$((10 + i))"); done
  for a in "${hosts[@]}"; do
    for b in "${hosts[@]}"; do
      [ "$a" != "$b" ] || continue
      in_ns "$(ns "${a%%:*}")" ip neigh replace "$NET.${b##*:}" lladdr "$(mac "${b##*:}")" dev eth0 nud permanent
    done
  done
  # The impaired path must carry traffic before anyone relies on it (bounded).
  for ((i = 1; i <= CLIENTS; i++)) do
    local ok=0 try
    for try in 1 2 3 4 5 6 7 8 9 10; do
      # A refused TCP connect is an answer: the path carries traffic both ways.
      local said
      said=$(in_ns "$(ns "c$i")" timeout 2 bash -c "</dev/tcp/$SRV_IP/9" 2>&1 || true)
      case "$said" in *refused*) ok=1; break ;; esac
    done
    [ $ok -eq 1 ] || echo "netbed: warning: c$i does not reach the service yet" >&2
  done
  echo "netbed: $profile up: service $SRV_IP in $(ns srv), clients $NET.11..$NET.$((10 + CLIENTS)) in $(ns c1)..$(ns "c$CLIENTS")"
}

# add_host NAME LAST-OCTET WIREFILTER-ARGS: a namespace with eth0 at $NET.N; with impairment,
# eth0 -> bridge with tap A -> vde hub -> wirefilter -> tap B -> the network bridge.
add_host() {
  local name=$1 n=$2 args=$3 h
  h=$(ns "$name")
  ip netns add "$h"
  in_ns "$h" ip link set lo up
  ip link add "${PREFIX}$name-e" type veth peer name "${PREFIX}$name-v"
  ip link set "${PREFIX}$name-e" netns "$h"
  ip link set "${PREFIX}$name-v" netns "$HUB"
  in_ns "$h" ip link set "${PREFIX}$name-e" name eth0
  in_ns "$h" ip link set eth0 address "$(mac "$n")"
  in_ns "$h" ip addr add "$NET.$n/24" dev eth0
  in_ns "$h" ip link set eth0 up
  # No offloads: wirefilter sees and delays each datagram as it would travel.
  in_ns "$h" ethtool -K eth0 tx off gso off gro off tso off >/dev/null 2>&1 || true
  if [ -z "$args" ]; then
    in_ns "$HUB" ip link set "${PREFIX}$name-v" master "${PREFIX}br"
    in_ns "$HUB" ip link set "${PREFIX}$name-v" up
    return
  fi
  local a="${PREFIX}$name-a" b="${PREFIX}$name-b" br="${PREFIX}$name-h" sock="$STATE/$name.sw"
  in_ns "$HUB" ip link add "$br" type bridge
  in_ns "$HUB" ip tuntap add dev "$a" mode tap
  in_ns "$HUB" ip tuntap add dev "$b" mode tap
  in_ns "$HUB" ip link set "${PREFIX}$name-v" master "$br"
  in_ns "$HUB" ip link set "$a" master "$br"
  in_ns "$HUB" ip link set "$b" master "${PREFIX}br"
  for l in "$br" "$a" "$b" "${PREFIX}$name-v"; do in_ns "$HUB" ip link set "$l" up; done
  in_ns "$HUB" vde_switch --daemon --hub --tap "$a" --sock "$sock" --pidfile "$STATE/$name.sw.pid" </dev/null >"$STATE/$name.sw.log" 2>&1
  local t
  for t in $(seq 1 50); do [ -e "$sock/ctl" ] && break; sleep 0.1; done
  # wirefilter reads commands on stdin and quits at its end: a pipe that stays open keeps it.
  # setsid: the shell leads a process group of its own, which `down` ends by its id.
  # shellcheck disable=SC2086
  in_ns "$HUB" setsid -f sh -c "echo \$\$ > '$STATE/$name.wf.pid'; sleep infinity | wirefilter -v '$sock:tap://$b' $args" \
    </dev/null >"$STATE/$name.wf.log" 2>&1
  for t in $(seq 1 50); do [ -s "$STATE/$name.wf.pid" ] && break; sleep 0.1; done
}

down() {
  local f pid
  if [ -d "$STATE" ]; then
    for f in "$STATE"/*.wf.pid; do
      [ -s "$f" ] || continue
      pid=$(cat "$f")
      kill -- "-$pid" 2>/dev/null || true
    done
    for f in "$STATE"/*.sw.pid "$STATE"/*.run.pid; do
      [ -s "$f" ] || continue
      kill "$(cat "$f")" 2>/dev/null || true
    done
    sleep 0.3
  fi
  for h in $(ip netns list | awk '{print $1}' | grep -E "^${PREFIX}(net|srv|c[0-9]+)$" || true); do
    # Anything still running in a bed namespace was started in it by this script's user.
    for pid in $(ip netns pids "$h" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
    ip netns del "$h" 2>/dev/null || true
  done
  for l in $(ip -o link show | awk -F': ' '{print $2}' | cut -d@ -f1 | grep -E "^${PREFIX}" || true); do ip link del "$l" 2>/dev/null || true; done
  rm -rf "$STATE"
}

need_up() { [ -d "$STATE" ] || { echo "netbed: no bed with prefix $PREFIX is up" >&2; exit 1; }; }

nft_table() { echo "netbed_$(echo "$PREFIX" | tr -- - _)"; }

# partition SECONDS: the service hears and sends nothing, then everything flows again.
partition() {
  local s=$1 t
  need_up
  t=$(nft_table)
  in_ns "$(ns srv)" nft -f - <<EOF
table inet $t-cut {
  chain in { type filter hook input priority -10; policy drop; iifname "lo" accept; }
  chain out { type filter hook output priority -10; policy drop; oifname "lo" accept; }
}
EOF
  date +%s%3N > "$STATE/partition.start"
  sleep "$s"
  in_ns "$(ns srv)" nft delete table inet "$t-cut"
  date +%s%3N > "$STATE/partition.end"
}

# loss PERCENT: extra random loss at the service, both ways; 0 removes it.
loss() {
  local p=$1 t
  need_up
  t=$(nft_table)
  in_ns "$(ns srv)" nft delete table inet "$t-loss" 2>/dev/null || true
  [ "$p" != 0 ] || return 0
  in_ns "$(ns srv)" nft -f - <<EOF
table inet $t-loss {
  chain in { type filter hook input priority -5; policy accept; iifname "eth0" numgen random mod 1000 < $((p * 10)) drop; }
  chain out { type filter hook output priority -5; policy accept; oifname "eth0" numgen random mod 1000 < $((p * 10)) drop; }
}
EOF
}

# loadgen PROFILE [--enet-relay] [varnet-loadgen options]: the service (or the ENet relay) in
# the service's namespace, the load generator's clients in the first client's.
loadgen() {
  local profile=$1; shift
  local relay=0 args=() seconds=20
  while [ $# -gt 0 ]; do
    case "$1" in
      --enet-relay) relay=1; shift ;;
      --seconds) seconds=$2; args+=("$1" "$2"); shift 2 ;;
      *) args+=("$1"); shift ;;
    esac
  done
  trap down EXIT
  up "$profile" >&2
  local timeline="$STATE/timeline"
  [ $relay -eq 0 ] || args+=(--bare)
  count_start
  ( count_window ) &
  echo $! > "$STATE/count.run.pid"
  if [ "$profile" = outage ]; then
    # The run's measured window starts 3 s after the clients joined; the cut falls in its middle.
    ( sleep_until_window "$seconds"; partition 3 ) &
    echo $! > "$STATE/cut.run.pid"
  fi
  in_ns "$(ns c1)" timeout $((seconds + 90)) "$BIN/varnet-loadgen" --server-netns "$(ns srv)" --server-host "$SRV_IP" \
    --timeline "$timeline" "${args[@]}"
  wait "$(cat "$STATE/count.run.pid")" 2>/dev/null || true
  count_report
  if [ "$profile" = outage ] && [ -s "$STATE/partition.end" ]; then
    wait "$(cat "$STATE/cut.run.pid")" 2>/dev/null || true
    after_heal "$timeline" "$(cat "$STATE/partition.start")" "$(cat "$STATE/partition.end")"
  fi
  down
  trap - EXIT
}

# Datagrams through each end's eth0 (after the partition and loss rules), read at the window's
# start and end: what one end sent less what the other received is what the path lost.
count_start() {
  local h t
  t=$(nft_table)
  for h in srv c1; do
    in_ns "$(ns "$h")" nft -f - <<EOF
table inet $t-count {
  chain in { type filter hook input priority 0; policy accept; iifname "eth0" counter; }
  chain out { type filter hook output priority 0; policy accept; oifname "eth0" counter; }
}
EOF
  done
}
count_read() {
  in_ns "$(ns "$1")" nft list table inet "$(nft_table)-count" | grep -o 'packets [0-9]*' | awk '{printf "%s ", $2}'
}
count_window() {
  local t start end now
  for t in $(seq 1 600); do [ -s "$STATE/timeline" ] && break; sleep 0.1; done
  start=$(head -1 "$STATE/timeline" | awk '{print $2}')
  end=$(head -1 "$STATE/timeline" | awk '{print $3}')
  [ -n "$start" ] || return 0
  now=$(date +%s%3N)
  [ $((start - now)) -le 0 ] || sleep "$(awk -v m=$((start - now)) 'BEGIN{printf "%.3f", m/1000}')"
  echo "$(count_read srv)$(count_read c1)" > "$STATE/count.start"
  now=$(date +%s%3N)
  [ $((end - now)) -le 0 ] || sleep "$(awk -v m=$((end - now)) 'BEGIN{printf "%.3f", m/1000}')"
  echo "$(count_read srv)$(count_read c1)" > "$STATE/count.end"
}
count_report() {
  [ -s "$STATE/count.start" ] && [ -s "$STATE/count.end" ] || return 0
  paste -d' ' "$STATE/count.start" "$STATE/count.end" | awk '{
    si = $5 - $1; so = $6 - $2; ci = $7 - $3; co = $8 - $4
    printf "{\"window_datagrams\":{\"clients_sent\":%d,\"service_received\":%d,\"service_sent\":%d,\"clients_received\":%d,\"lost_to_service\":%d,\"lost_to_clients\":%d}}\n", co, si, so, ci, co - si, so - ci
  }'
}

# The load generator writes its window's start time into the timeline's first line.
sleep_until_window() {
  local seconds=$1 t start now
  for t in $(seq 1 600); do [ -s "$STATE/timeline" ] && break; sleep 0.1; done
  start=$(head -1 "$STATE/timeline" | awk '{print $2}')
  [ -n "$start" ] || return 0
  now=$(date +%s%3N)
  local wait_ms=$((start + seconds * 500 - 1500 - now))
  [ $wait_ms -le 0 ] || sleep "$(awk -v m=$wait_ms 'BEGIN{printf "%.3f", m/1000}')"
}

# What the partition did to deliveries: the worst wait after the heal of what was sent before
# it, and the messages delivered in each 100 ms after the heal (the burst).
after_heal() {
  local tl=$1 cut=$2 heal=$3
  awk -v cut="$cut" -v heal="$heal" '
    # The service'"'"'s stats lines: rates over the second before each.
    $1 == "s" && $2 > cut + 1000 && $2 <= heal { if ($5 > cutResent) cutResent = $5; if ($4 > cutOut) cutOut = $4 }
    $1 == "s" && $2 > heal && $2 <= heal + 1000 { healResent = $5; healOut = $4 }
    $1 == "s" && $2 > cut - 3000 && $2 <= cut { beforeOut = $4 }
    $1 == "d" {
      sent = $2; got = $3
      if (sent < heal && got >= heal && got - heal > worst) worst = got - heal
      if (got >= heal && got < heal + 1000) bin[int((got - heal) / 100)]++
      if (got >= cut - 5000 && got < cut) before++
    }
    END {
      printf "{\"partition_ms\":%d,\"worst_after_heal_ms\":%d,\"server_resent_per_s_in_cut\":%d,\"server_datagrams_per_s_in_cut\":%d,", heal - cut, worst, cutResent, cutOut
      printf "\"server_datagrams_per_s_before\":%d,\"server_datagrams_per_s_after_heal\":%d,\"server_resent_per_s_after_heal\":%d,", beforeOut, healOut, healResent
      printf "\"delivered_per_100ms_before\":%.0f,\"after_heal_per_100ms\":[", before / 50
      for (i = 0; i < 10; i++) printf "%s%d", (i ? "," : ""), bin[i] + 0
      printf "]}\n"
    }' "$tl"
}

# burst PROFILE [--enet] [varnet-burst options]: a join's replay (1,500 messages of 100 bytes
# unless told) from the service's host to a client's, Varnet's transport or ENet.
burst() {
  local profile=$1; shift
  trap down EXIT
  up "$profile" >&2
  local out="$STATE/burst.out" port="" t
  in_ns "$(ns srv)" "$BIN/varnet-burst" --serve "$SRV_IP" --limit-s 60 "$@" >"$out" 2>"$STATE/burst.err" &
  echo $! > "$STATE/burst.run.pid"
  for t in $(seq 1 100); do
    port=$(sed -n 's/.*listening on .*:\([0-9]*\)$/\1/p' "$out" 2>/dev/null)
    [ -z "$port" ] || break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "netbed: the burst's sender did not start" >&2; exit 1; }
  in_ns "$(ns c1)" timeout 70 "$BIN/varnet-burst" --to "$SRV_IP:$port" --limit-s 60 "$@" || true
  kill "$(cat "$STATE/burst.run.pid")" 2>/dev/null || true
  wait "$(cat "$STATE/burst.run.pid")" 2>/dev/null || true
  down
  trap - EXIT
}

# game PROFILE [PLAYERS] [MINUTES]: a bot match of PLAYERS headless game processes (6 unless
# told) spread over the client hosts, through varnet-server; on `outage` the service is cut off
# for 3 s in the middle. Prints each process's report digest, whether they all agree, and the
# service's timed-out and rejoined counts.
game() {
  local profile=$1 players=${2:-6} minutes=${3:-1} i h role pids=()
  trap down EXIT
  up "$profile" >&2
  local dir="$STATE/game"
  mkdir -p "$dir"
  in_ns "$(ns srv)" timeout $((minutes * 60 + 120)) "$BIN/varnet-server" --bind "$SRV_IP" --port "$PORT" \
    >"$dir/server.log" 2>&1 &
  echo $! > "$STATE/server.run.pid"
  sleep 1
  for ((i = 1; i <= players; i++)); do
    h="c$(( (i - 1) % CLIENTS + 1 ))"
    if [ "$i" -eq 1 ]; then role=(--create "${PREFIX}match" --time-limit "$minutes"); else role=(--join "${PREFIX}match"); fi
    in_ns "$(ns "$h")" timeout $((minutes * 60 + 90)) "$BIN/fireteam" --headless --bot --service "$SRV_IP:$PORT" \
      "${role[@]}" --matches 1 --report "$dir/report$i.json" --profile "${PREFIX}bot$i" --name "bot$i" \
      >"$dir/player$i.log" 2>&1 &
    pids+=($!)
    echo "${pids[-1]}" > "$STATE/player$i.run.pid"
    [ "$i" -ne 1 ] || sleep 3  # the room exists before anyone joins
  done
  if [ "$profile" = outage ]; then
    sleep $((minutes * 30)); partition 3
  fi
  for i in "${pids[@]}"; do wait "$i" 2>/dev/null || true; done
  local digests
  digests=$(for ((i = 1; i <= players; i++)); do
    if [ -s "$dir/report$i.json" ]; then md5sum < "$dir/report$i.json" | cut -c1-12; else echo missing; fi
  done)
  echo "$digests" | awk -v p="$profile" '{ d[NR] = $1; if ($1 != "missing") n[$1]++ }
    END { agree = 0; for (k in n) if (n[k] == NR) agree = 1
          printf "{\"profile\":\"%s\",\"players\":%d,\"reports\":[", p, NR
          for (i = 1; i <= NR; i++) printf "%s\"%s\"", (i > 1 ? "," : ""), d[i]
          printf "],\"all_agree\":%s", agree ? "true" : "false" }'
  grep -o 'timed_out=[0-9]*\|rejoined=[0-9]*' "$dir/server.log" | sort -t= -k2 -n | awk -F= '{ m[$1] = $2 } END { printf ",\"timed_out\":%d,\"rejoined\":%d}\n", m["timed_out"], m["rejoined"] }'
  if [ -n "${NETBED_KEEP:-}" ]; then cp -r "$dir" "$NETBED_KEEP"; fi
  down
  trap - EXIT
}

# avatar PROFILE [varnet-avatar options]: the service in its host, an avatar's owner and a
# watcher in the first client's (so the stream crosses that link up and down, as between two
# players on such links); on `outage` the service is cut off for 3 s in the middle of the window.
avatar() {
  local profile=$1; shift
  local seconds=20 warmup=3 a
  local args=("$@")
  for ((a = 0; a < ${#args[@]}; a++)); do
    case "${args[a]}" in
      --seconds) seconds=${args[a + 1]} ;;
      --warmup-s) warmup=${args[a + 1]} ;;
    esac
  done
  trap down EXIT
  up "$profile" >&2
  in_ns "$(ns srv)" timeout $((seconds + 120)) "$BIN/varnet-server" --bind "$SRV_IP" --port "$PORT" \
    >"$STATE/server.log" 2>&1 &
  echo $! > "$STATE/server.run.pid"
  sleep 1
  in_ns "$(ns c1)" timeout $((seconds + 90)) "$BIN/varnet-avatar" --service "$SRV_IP:$PORT" "$@" &
  local tool=$!
  echo $tool > "$STATE/avatar.run.pid"
  if [ "$profile" = outage ]; then
    # Joining takes about a second on these links; the cut falls in the middle of the window.
    sleep "$(awk -v w="$warmup" -v s="$seconds" 'BEGIN { printf "%.1f", 1 + w + s / 2 - 1.5 }')"
    partition 3
  fi
  wait "$tool" || true
  down
  trap - EXIT
}

matrix() {
  local p
  for p in lan broadband mobile bad-mobile outage; do
    loadgen "$p" "$@"
    loadgen "$p" --enet-relay "$@"
  done
}

cmd=$1; shift
case "$cmd" in
  up) [ $# -eq 1 ] || usage; up "$1" ;;
  down) down ;;
  exec)
    [ $# -ge 2 ] || usage
    need_up
    h=$1; shift
    in_ns "$(ns "$h")" "$@" ;;
  partition) [ $# -eq 1 ] || usage; partition "$1" ;;
  loss) [ $# -eq 1 ] || usage; loss "$1" ;;
  loadgen) [ $# -ge 1 ] || usage; loadgen "$@" ;;
  burst) [ $# -ge 1 ] || usage; burst "$@" ;;
  game) [ $# -ge 1 ] || usage; game "$@" ;;
  avatar) [ $# -ge 1 ] || usage; avatar "$@" ;;
  matrix) matrix "$@" ;;
  *) usage ;;
esac

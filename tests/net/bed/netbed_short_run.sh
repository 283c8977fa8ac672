#!/usr/bin/env bash
# netbed_short_run.sh NETBED BIN -- a few seconds on the test bed: a join's replay over `mobile`
# and over `bad-mobile` (loss, duplication, reordering, 1 Mbit/s), a few rooms of calls and
# streams over `mobile`, and a remote avatar drawn over `mobile`. Every message must arrive, whole and in order; every name the bed made
# must be gone afterwards. Exit 77 (skipped) without root, namespaces or the bed's tools.
set -u
bed=$1
bin=$2
skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAILED: $*"; failed=1; }

[ "$(id -u)" -eq 0 ] || skip "the test bed needs root (network namespaces)"
for t in ip vde_switch wirefilter nft; do
  command -v "$t" >/dev/null 2>&1 || skip "the test bed needs $t (scripts/install-deps.sh installs it)"
done
for b in varnet-burst varnet-loadgen varnet-server varnet-avatar; do [ -x "$bin/$b" ] || skip "$bin/$b is not built"; done

# A prefix of its own, so runs side by side never meet.
prefix=""
for try in 1 2 3 4 5; do
  p="t$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')-"
  if [ ! -e "/run/netbed-$p" ] && ! ip netns list | grep -q "^$p"; then prefix=$p; break; fi
done
[ -n "$prefix" ] || skip "no free bed prefix"
ip netns add "${prefix}probe" 2>/dev/null || skip "network namespaces cannot be made here"
ip netns del "${prefix}probe"

run() { NETBED_BIN=$bin timeout 60 bash "$bed" --prefix "$prefix" "$@" 2>&1; }
cleanup() { NETBED_BIN=$bin bash "$bed" --prefix "$prefix" down >/dev/null 2>&1 || true; }
trap cleanup EXIT
failed=0

# A replay arrives whole and in order however the link treats it.
for c in "mobile 1500" "bad-mobile 600"; do
  set -- $c
  out=$(run burst "$1" --messages "$2")
  line=$(echo "$out" | grep '"transport":"varnet"' || true)
  echo "burst $1: ${line:-$out}"
  case "$line" in
    *"\"received\":$2,\"in_order\":true"*) ;;
    *) fail "the replay over $1 did not arrive whole and in order" ;;
  esac
done

# Rooms of calls and streams: nothing offered is lost.
out=$(run loadgen mobile --rooms 2 --clients 4 --rate 10 --stream-hz 20 --seconds 3)
line=$(echo "$out" | grep '"mode":"varnet"' || true)
echo "loadgen mobile: ${line:-$out}"
offered=$(echo "$line" | sed -n 's/.*"offered_per_s":\([0-9.]*\).*/\1/p')
delivered=$(echo "$line" | sed -n 's/.*"delivered_per_s":\([0-9.]*\),"p50.*/\1/p')
streams=$(echo "$line" | sed -n 's/.*"stream_delivered_per_s":\([0-9.]*\).*/\1/p')
if [ -z "$offered" ] || [ -z "$delivered" ]; then
  fail "the load generator gave no figures"
else
  # Delivered counts calls sent in the window wherever they arrive in the drain after it.
  awk -v o="$offered" -v d="$delivered" 'BEGIN { exit !(o > 0 && d >= o * 0.999) }' ||
    fail "calls were lost over mobile: $delivered of $offered a second delivered"
  awk -v s="${streams:-0}" 'BEGIN { exit !(s > 0) }' || fail "no stream update arrived over mobile"
fi

# A remote avatar is drawn close to where its owner had it at the time it renders.
out=$(run avatar mobile --seconds 4 --warmup-s 1)
line=$(echo "$out" | grep '"measured":' || true)
echo "avatar mobile: ${line:-$out}"
behind=$(echo "$line" | sed -n 's/.*"behind_p99_m":\([0-9.]*\).*/\1/p')
case "$line" in
  *'"measured":true'*)
    awk -v b="${behind:-9}" 'BEGIN { exit !(b <= 0.5) }' || fail "the remote avatar was drawn ${behind} m from its owner's pose (p99)" ;;
  *) fail "the remote avatar was never measured" ;;
esac

# Nothing of the bed outlives it.
left=$(ip netns list | awk '{print $1}' | grep "^$prefix" || true)
[ -z "$left" ] || fail "namespaces left behind: $left"
[ ! -e "/run/netbed-$prefix" ] || fail "state left behind in /run/netbed-$prefix"
[ $failed -eq 0 ] && echo "netbed short run: passed"
exit $failed

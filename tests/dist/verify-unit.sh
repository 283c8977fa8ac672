#!/bin/sh
# verify-unit.sh UNIT BINARY -- the service unit as systemd reads it: no error and no warning
# (an unknown or misspelt key is only a warning to systemd, and a silent hole in the unit),
# with the settings an operator relies on present.
set -u
unit=$1 bin=$2
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "systemd-analyze is not installed; skipped"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
sed "s#^ExecStart=/usr/local/bin/varnet-server#ExecStart=$bin#" "$unit" > "$dir/varnet-server.service"
out=$(systemd-analyze verify "$dir/varnet-server.service" 2>&1)
rc=$?
if [ $rc -ne 0 ] || [ -n "$out" ]; then
  echo "systemd-analyze verify: rc=$rc"
  echo "$out"
  exit 1
fi
for key in '^Type=notify$' '^WatchdogSec=' '^User=' '^NoNewPrivileges=yes$' '^ProtectSystem=strict$' \
           '^CapabilityBoundingSet=$' '^ExecReload=.*-HUP' '^TimeoutStopSec='; do
  if ! grep -q -- "$key" "$unit"; then
    echo "the unit lacks $key"
    exit 1
  fi
done
# Stopping drains for drain-seconds (120 unless the config says otherwise): the unit must wait longer.
stop=$(sed -n 's/^TimeoutStopSec=\([0-9]*\)$/\1/p' "$unit")
if [ "${stop:-0}" -le 120 ]; then
  echo "TimeoutStopSec=$stop would kill a drain of 120 s"
  exit 1
fi
echo "ok"

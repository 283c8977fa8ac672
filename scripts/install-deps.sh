#!/usr/bin/env bash
# install-deps.sh -- installs the Debian packages that the build, the tests and the game need.
# Idempotent: packages already present are not touched. Runs as root or through sudo.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake pkg-config ninja-build
  # fuzzing the wire decoder (libFuzzer comes with clang's runtime)
  clang libclang-rt-14-dev
  # window, GL, headless display
  libsdl2-dev libepoxy-dev libgl1-mesa-dri libegl-mesa0 libegl1 libgles2 xvfb xauth
  # images, fonts
  libstb-dev fonts-dejavu-core
  # physics, audio
  libbullet-dev libopenal-dev
  # the benchmarks' bare ENet relay, the transport's yardstick (nothing else uses ENet)
  libenet-dev
  # the many-node service: its Redis directory and the cross-node ticket's HMAC
  redis-server libhiredis-dev libssl-dev
  # secrets, session keys and the transport's encryption
  libsodium-dev
  # data, command line, logging
  nlohmann-json3-dev libcli11-dev libspdlog-dev libfmt-dev
  # the server under a service manager: sd_notify, the metrics endpoint, checking the unit
  libsystemd-dev libcpp-httplib-dev systemd
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the network test bed (scripts/netbed.sh): impaired links, partitions
  vde2 nftables iproute2
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "install-deps: not root and no sudo; install these packages: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

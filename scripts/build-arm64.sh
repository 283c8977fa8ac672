#!/usr/bin/env bash
# build-arm64.sh -- cross-builds the whole tree for 64-bit ARM Linux and runs the test suite
# under user-mode emulation. Slow; not part of ./test.
#
#   scripts/build-arm64.sh            install what is missing, build, run every test
#   scripts/build-arm64.sh -R Wire    extra arguments go to ctest
#
# Builds into build-arm64/. Needs root or sudo for the first run (packages, binfmt handler).
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "build-arm64: needs root or sudo to install packages" >&2
    exit 1
  fi
fi

./scripts/install-deps.sh

# The arm64 builds of the libraries, beside the host's (multiarch), the cross compiler and the
# emulator. Header-only packages (glm, nlohmann-json, CLI11) are shared with the host.
ARM64_PACKAGES=(
  g++-aarch64-linux-gnu qemu-user-static
  libsdl2-dev:arm64 libepoxy-dev:arm64 libgl1-mesa-dri:arm64 libegl-mesa0:arm64 libegl1:arm64
  libgles2:arm64 libstb-dev:arm64 libbullet-dev:arm64 libenet-dev:arm64 libopenal-dev:arm64
  libspdlog-dev:arm64 libfmt-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64
  libbenchmark-dev:arm64 libhiredis-dev:arm64 libssl-dev:arm64 libsodium-dev:arm64
)
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $SUDO dpkg --add-architecture arm64
  $SUDO apt-get update -qq
fi
missing=()
for p in "${ARM64_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "build-arm64: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Tests that start another program of ours (the service process test) exec an arm64 binary;
# the kernel needs the emulator registered for that. CTest itself runs each test program
# through the emulator, so without the handler only those few tests fail.
binfmt=/proc/sys/fs/binfmt_misc
if [ ! -e "$binfmt/qemu-aarch64" ]; then
  [ -e "$binfmt/register" ] || $SUDO mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
  # Debian's entry points at a wrapper that qemu-user-static does not ship; the same magic with
  # the static emulator itself and the F flag (opened once, at registration) works everywhere.
  conf=/usr/lib/binfmt.d/qemu-aarch64.conf
  if [ -r "$conf" ] && [ -e "$binfmt/register" ]; then
    entry=$(sed -e 's#:[^:]*:[A-Z]*$#:/usr/bin/qemu-aarch64-static:F#' "$conf")
    printf '%s\n' "$entry" | $SUDO tee "$binfmt/register" >/dev/null 2>&1 || true
  fi
  [ -e "$binfmt/qemu-aarch64" ] ||
    echo "build-arm64: could not register the arm64 emulator with the kernel; tests that start another program will fail" >&2
fi

cmake -S . -B build-arm64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake >/dev/null
cmake --build build-arm64 -j"$(nproc)"

# Mesa's software renderer under emulation: the GL tests take the OpenGL ES 3.0 path a phone
# takes. Emulated code is 5-20x slower: give each test more time.
export FIRETEAM_GLES=1 LIBGL_ALWAYS_SOFTWARE=1
ctest --test-dir build-arm64 --output-on-failure --timeout 900 -j"$(nproc)" "$@"

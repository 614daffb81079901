#!/usr/bin/env bash
# Installs the Debian 12 packages Horde Town needs to build, test and run, skipping those that are
# already there. Works as root or as a user with sudo.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libsqlite3-dev libfmt-dev libcli11-dev nlohmann-json3-dev
  librecast-dev libglfw3-dev libepoxy-dev libopenal-dev libstb-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri
)
# Box2D is only a yardstick for the benchmarks.
if [[ "${HORDETOWN_BENCH_DEPS:-1}" == 1 ]]; then packages+=(libbox2d-dev); fi
# What CI runs beyond the tests: the format check, and strace for tools/crash-test.sh, which
# kills the game at chosen system calls of a save.
if [[ "${HORDETOWN_CI_DEPS:-0}" == 1 ]]; then packages+=(clang-format strace); fi
# clang and its libFuzzer runtime: only for the fuzz targets (fuzz/run.sh).
if [[ "${HORDETOWN_FUZZ_DEPS:-0}" == 1 ]]; then packages+=(clang libclang-rt-dev); fi

# The browser build (tools/web.sh): Debian's emscripten and node, npm to fetch SQLite's
# amalgamation, Debian's Chromium for the headless browser test.
if [[ "${HORDETOWN_WEB_DEPS:-0}" == 1 ]]; then
  packages+=(emscripten nodejs chromium python3)
  # Debian's npm is a package of its own; some node builds bring their own npm.
  command -v npm >/dev/null 2>&1 || packages+=(npm)
fi
# The 64-bit ARM cross build: Debian's cross compiler, qemu to run what it builds, and the arm64
# builds of the libraries the game's layers and tests link, through multiarch.
arm64=0
if [[ "${HORDETOWN_ARM64_DEPS:-0}" == 1 ]]; then
  arm64=1
  packages+=(g++-aarch64-linux-gnu qemu-user libsqlite3-dev:arm64 libfmt-dev:arm64
    librecast-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "These packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if [[ $arm64 == 1 ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo[@]}" dpkg --add-architecture arm64
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

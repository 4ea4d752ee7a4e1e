#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Lumora need.
# Skips what is already installed; works as root or through sudo.
set -euo pipefail

packages=(
  # build
  cmake ninja-build pkg-config g++ clang libclang-rt-14-dev make
  # libraries the program links
  libsdl2-dev libglm-dev librtmidi-dev libstb-dev libegl-dev libgl-dev libgles-dev
  libgl1-mesa-dri libegl-mesa0
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev sox glslang-tools spirv-cross
  imagemagick python3 python3-pil xvfb ffmpeg
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "[install-deps] installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

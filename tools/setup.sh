#!/usr/bin/env bash
# Installs the build and test dependencies that are missing (Debian, as root).
set -euo pipefail
pkgs=(
  cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  libsndfile1-dev                                      # sound files in the host
  libcairo2-dev libfreetype-dev fonts-roboto-unhinted  # drawing, text and the font resource
  libx11-dev libxcursor-dev libxtst-dev libxfixes-dev xvfb x11-utils # the editor window, its tests
  clang libfuzzer-14-dev libclang-rt-14-dev            # fuzz targets
  qemu-user                                            # the lane tests as an AVX2-only processor
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

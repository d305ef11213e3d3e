#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Varnholt needs.
set -euo pipefail
packages=(
  cmake g++ make pkg-config ninja-build
  libgtest-dev libbenchmark-dev
  libnl-3-dev libnl-route-3-dev iproute2 hyperfine
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64
  wine wine64 xvfb xauth x11-utils xdotool
  libgtk-3-dev libx11-dev xclip imagemagick desktop-file-utils
  scdoc dpkg-dev file lintian appstream debootstrap zip unzip
  clang libclang-rt-14-dev llvm
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

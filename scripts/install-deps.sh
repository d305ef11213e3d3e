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
  # The guest that runs the 32-bit Windows build (tests/guest): QEMU, a
  # kernel with 32-bit emulation and its modules, busybox for its
  # initramfs, and the 32-bit Wine on the root it shares with this machine.
  qemu-system-x86 linux-image-amd64 busybox-static cpio e2fsprogs wine32:i386
)
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
update=no
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  update=yes
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  update=yes
fi
if [ $update = yes ]; then
  $SUDO apt-get update
fi
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
fi

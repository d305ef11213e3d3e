#!/usr/bin/env bash
# Installs the Debian packages of the named groups, only those missing:
#
#   scripts/install-deps.sh GROUP...      e.g. scripts/install-deps.sh build
#
#   build     build and run the Linux programs
#   test      the Linux tests: GoogleTest, benchmarks, X display, namespaces, DHCP
#   windows   the MinGW-w64 cross builds and the 64-bit Wine their tests run in
#   guest     the emulated guest that runs the 32-bit build's tests (tests/guest)
#   fuzz      the libFuzzer targets (clang)
#   package   the .deb and the Windows archives, their checks
#   release   the reproducibility and hardening checks of the packages
#   all       every group
#
# Runs apt-get as root, or through sudo when not root.
set -euo pipefail

# The major version of the clang that this Debian release installs.
clang_version() {
  case $(. /etc/os-release && echo "${VERSION_ID:-}") in
    12) echo 14 ;;
    *) echo 19 ;;  # Debian 13
  esac
}

group_packages() {
  case $1 in
    build)   echo cmake g++ make pkg-config gzip libgtk-3-dev ;;
    test)    echo ccache libgtest-dev libbenchmark-dev iproute2 hyperfine xvfb xauth x11-utils xdotool \
                  libx11-dev xclip imagemagick desktop-file-utils dnsmasq isc-dhcp-client jq python3 python3-jsonschema \
                  dhcpcd-base udhcpc systemd dbus-daemon ethtool util-linux bash-completion faketime ;;
    windows) echo g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64 wine wine64 xvfb xauth ;;
    # A kernel with 32-bit emulation and its modules, busybox for the
    # initramfs, and the 32-bit Wine on the root the guest shares.
    guest)   echo qemu-system-x86 linux-image-amd64 busybox-static cpio e2fsprogs wine wine32:i386 ;;
    # clang's sanitizer and fuzzer runtimes come in a package named after
    # the release's clang version.
    fuzz)    echo clang "libclang-rt-$(clang_version)-dev" llvm ;;
    package) echo scdoc dpkg-dev file lintian appstream desktop-file-utils debootstrap zip unzip ;;
    release) echo devscripts diffoscope-minimal faketime strip-nondeterminism ;;
    *) return 1 ;;
  esac
}

if [ $# -eq 0 ]; then
  echo "usage: $0 GROUP... (build test windows guest fuzz package release all)" >&2
  exit 2
fi
groups=("$@")
[ "${groups[*]}" = all ] && groups=(build test windows guest fuzz package release)

packages=()
for group in "${groups[@]}"; do
  if ! list=$(group_packages "$group"); then
    echo "$0: unknown group '$group' (build test windows guest fuzz package release all)" >&2
    exit 2
  fi
  read -r -a words <<<"$list"
  packages+=("${words[@]}")
done

SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
if printf '%s\n' "${packages[@]}" | grep -q ':i386$' &&
   ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
# Fresh package lists, so that no download names a version the mirror dropped.
$SUDO apt-get update
echo "install-deps.sh: installing ${missing[*]}" >&2
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"

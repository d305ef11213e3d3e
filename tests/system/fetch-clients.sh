#!/usr/bin/env bash
# Unpacks DHCP clients that come with a system service (ConnMan,
# NetworkManager) into the user's cache instead of installing them, so that
# nothing starts on this machine and takes over its links. The tests run the
# unpacked programs in network namespaces of their own.
#
#   tests/system/fetch-clients.sh [PACKAGE...]   default: connman network-manager
#
# Each package lands in ${XDG_CACHE_HOME:-$HOME/.cache}/varnholt/clients/PACKAGE,
# with the libraries it needs that this machine lacks. A package already
# unpacked is left as it is; prints the folder of each package.
set -euo pipefail

cache=${XDG_CACHE_HOME:-$HOME/.cache}/varnholt/clients
packages=("$@")
[ ${#packages[@]} -eq 0 ] && packages=(connman network-manager)

# One run at a time: tests running side by side may ask for one package.
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# The library packages that PACKAGE depends on (the first of each choice).
library_depends() {
  apt-cache depends --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances "$1" | awk '$1 == "Depends:" && $2 ~ /^lib/ { print $2 }' | sort -u
}

download() {
  (cd "$1" && apt-get download "${@:2}") >&2 && return 0
  # The lists may name a version the mirror dropped: refresh them once.
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update >&2
  (cd "$1" && apt-get download "${@:2}") >&2
}

for package in "${packages[@]}"; do
  target=$cache/$package
  if [ -f "$target/.unpacked" ]; then
    echo "$target"
    continue
  fi
  work=$(mktemp -d "$cache/.$package.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  # The package, then the libraries missing here, level by level.
  wanted=("$package") seen=" $package "
  while [ ${#wanted[@]} -gt 0 ]; do
    download "$work" "${wanted[@]}"
    next=()
    for p in "${wanted[@]}"; do
      for dependency in $(library_depends "$p"); do
        case $seen in *" $dependency "*) continue ;; esac
        seen+="$dependency "
        installed "$dependency" || next+=("$dependency")
      done
    done
    wanted=("${next[@]+"${next[@]}"}")
  done
  mkdir -p "$work/root"
  for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$work/root"; done
  touch "$work/root/.unpacked"
  rm -rf "$target"
  mv "$work/root" "$target"
  rm -rf "$work"
  trap - EXIT
  echo "$target"
done

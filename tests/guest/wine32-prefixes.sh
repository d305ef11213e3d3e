#!/usr/bin/env bash
# The 32-bit Wine prefixes of the guest's test runs, on an ext4 disk image
# (Wine loads no DLLs from a 9p share).
#   wine32-prefixes.sh PREFIX_SCRIPT IMAGE GUEST_DIR NAME...
# PREFIX_SCRIPT is the end-to-end tests' wine-prefix.sh; in the guest the
# image is at GUEST_DIR and holds one prefix NAME each, all alike (the tests'
# fixtures set their densities).
#
# The image is made once per machine, Wine version and prefix script and
# kept in ${XDG_CACHE_HOME:-~/.cache}/varnholt/wine; IMAGE is a copy of it,
# renewed when the cached one changes. Where this machine's kernel runs
# 32-bit programs the prefix is made here (seconds); elsewhere in the guest
# (minutes under emulation). VARNHOLT_WINE_CACHE=off makes it anew.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 4 ] || { echo "usage: wine32-prefixes.sh PREFIX_SCRIPT IMAGE GUEST_DIR NAME..." >&2; exit 2; }
script=$(realpath -e "$1") image=$2 dir=$3
shift 3
names=("$@")
me=wine32-prefixes.sh
command -v mkfs.ext4 >/dev/null || { echo "$me: mkfs.ext4 is missing (package e2fsprogs)" >&2; exit 1; }
export WINELOADER=/usr/lib/wine/wine WINEARCH=win32 WINEDEBUG=-all

version=$(dpkg-query -W -f='${Version}' wine32:i386 2>/dev/null) || { echo "$me: wine32:i386 is not installed" >&2; exit 1; }
key="wine32-$version-$(cat "$0" "$script" | sha256sum | cut -c1-12)-${names[*]}"
key=${key// /_}
cache_dir=${XDG_CACHE_HOME:-$HOME/.cache}/varnholt/wine
cached=$cache_dir/guest-$key.img
[ "${VARNHOLT_WINE_CACHE:-on}" = off ] && cached=$image.new

if [ -f "$image" ] && [ -f "$image.made" ] && [ "$(cat "$image.made")" = "$key" ] && [ "$cached" != "$image.new" ]; then
  echo "$me: $image is up to date"
  exit 0
fi

runs_32_bit() { "$WINELOADER" --version >/dev/null 2>&1; }

# A sparse image; a 32-bit prefix takes about 600 MB.
# new_image IMAGE [TREE]: TREE's files copied in.
new_image() {
  local options=(-q -F -L wine32 -E lazy_itable_init=1,lazy_journal_init=1)
  [ $# = 2 ] && options+=(-d "$2")
  truncate -s 4G "$1" && mkfs.ext4 "${options[@]}" "$1"
}

make_here() {
  local work=$1
  mkdir -p "$work/tree"
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$script" base "$work/tree/${names[0]}"
  for name in "${names[@]:1}"; do cp -a "$work/tree/${names[0]}" "$work/tree/$name"; done
  new_image "$work/image" "$work/tree"
}

make_in_guest() {
  local work=$1 setup
  new_image "$work/image"
  setup="bash '$script' base '$dir/${names[0]}'"
  for name in "${names[@]:1}"; do setup+=" && cp -a '$dir/${names[0]}' '$dir/$name'"; done
  # From /: the guest sees this machine's folders read-only.
  (cd / && "$here/guest-run.sh" --disk "$work/image:$dir" --env "WINELOADER=$WINELOADER" --env WINEARCH=win32 \
    --env WINEDEBUG=-all --env VARNHOLT_WINE_CACHE=off --timeout 1200 -- \
    xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$setup")
}

if [ ! -f "$cached" ] || [ "$cached" = "$image.new" ]; then
  start=$SECONDS
  mkdir -p "$cache_dir"
  work=$(mktemp -d "$cache_dir/partial.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  if runs_32_bit; then
    where="here"
    make_here "$work"
  else
    where="in the guest"
    make_in_guest "$work"
  fi
  mv -f "$work/image" "$cached"
  # Images of other Wine versions or scripts are of no more use.
  [ "$cached" = "$image.new" ] || find "$cache_dir" -maxdepth 1 -name 'guest-*.img' ! -path "$cached" -delete
  echo "$me: made ${names[*]} $where in $((SECONDS - start)) s"
fi

mkdir -p "$(dirname "$image")"
rm -f "$image.made"
if [ "$cached" = "$image.new" ]; then
  mv -f "$cached" "$image"
else
  cp --sparse=always "$cached" "$image"
fi
echo "$key" >"$image.made"
echo "$me: $image is a copy of $cached"

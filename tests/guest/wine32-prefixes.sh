#!/usr/bin/env bash
# The 32-bit Wine prefixes of the guest's test runs, kept on an ext4 disk
# image in the build folder: Wine loads no DLLs from a 9p share, and a new
# prefix takes minutes under emulation, so they are made once and kept. The
# image is made anew when missing, or made by another Wine or with other
# prefixes.
#   wine32-prefixes.sh PREFIX_SCRIPT IMAGE GUEST_DIR NAME:DPI...
# PREFIX_SCRIPT is the end-to-end tests' wine-prefix.sh; in the guest the
# image is at GUEST_DIR and holds one prefix NAME per density DPI.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 4 ] || { echo "usage: wine32-prefixes.sh PREFIX_SCRIPT IMAGE GUEST_DIR NAME:DPI..." >&2; exit 2; }
script=$(realpath -e "$1") image=$2 dir=$3
shift 3
stamp=$image.made
made="wine32 $(dpkg-query -W -f='${Version}' wine32:i386 2>/dev/null || echo missing); $*"
if [ -f "$image" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$made" ]; then
  echo "wine32-prefixes.sh: $image is up to date"
  exit 0
fi

command -v mkfs.ext4 >/dev/null || { echo "wine32-prefixes.sh: mkfs.ext4 is missing (package e2fsprogs)" >&2; exit 1; }
rm -f "$image" "$stamp"
mkdir -p "$(dirname "$image")"
# Sparse: a 32-bit prefix takes about 600 MB.
truncate -s 4G "$image"
mkfs.ext4 -q -F -L wine32 -E lazy_itable_init=1,lazy_journal_init=1 "$image"

setup=
for prefix in "$@"; do
  setup+="bash '$script' setup '$dir/${prefix%%:*}' '${prefix#*:}' && "
done
# The servers end and write their registries before the guest powers off.
setup+="bash '$script' shutdown '$dir'/*/ && for p in '$dir'/*/; do WINEPREFIX=\$p wineserver -w; done"
start=$SECONDS
"$here/guest-run.sh" --disk "$image:$dir" --env WINELOADER=/usr/lib/wine/wine --env WINEARCH=win32 \
  --env WINEDEBUG=-all --timeout 1200 -- \
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$setup"
echo "$made" >"$stamp"
echo "wine32-prefixes.sh: made $* on $image in $((SECONDS - start)) s"

#!/usr/bin/env bash
# Runs tests of the 32-bit build with ctest, inside the guest, in a virtual
# X display, as the 64-bit build runs them under Wine on the host.
#   ctest-in-guest.sh BUILD_DIR IMAGE_DIR PREFIX_DIR CTEST_ARG...
# The ctest arguments choose the tests (-R, -E, -LE ...).
# The prefixes on the disk image at IMAGE_DIR are bound over the folders of
# the same names in PREFIX_DIR, where the tests' fixtures keep them.
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: ctest-in-guest.sh BUILD_DIR IMAGE_DIR PREFIX_DIR CTEST_ARG..." >&2; exit 2; }
build=$1 image_dir=$2 prefix_dir=$3
shift 3

# The host's ctest, which started the guest, keeps its logs in
# BUILD_DIR/Testing: this one keeps its own in the guest.
mkdir -p "$build/Testing"
mount -t tmpfs testing "$build/Testing"
for prefix in "$image_dir"/*/; do
  name=$(basename "$prefix")
  [ "$name" = lost+found ] && continue
  mkdir -p "$prefix_dir/$name"
  mount --bind "$prefix" "$prefix_dir/$name"
done
export WINELOADER=/usr/lib/wine/wine WINEARCH=win32
exec xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$build" --timeout 600 --output-on-failure --no-tests=error "$@"

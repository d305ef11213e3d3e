#!/usr/bin/env bash
# Builds the packages of a release into build/packages:
#   varnholt_<version>_amd64.deb     (preset linux-release, cpack -G DEB)
#   Varnholt-<version>-win32.zip     (preset windows-x86,   cpack -G ZIP)
#   Varnholt-<version>-win64.zip     (preset windows-x64,   cpack -G ZIP)
# and, run as root, the AppStream screenshot that the package's metadata
# names (build/packages/screenshots), to be published with them.
# Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

out=$PWD/build/packages
rm -rf "$out"
mkdir -p "$out"
for preset in linux-release windows-x86 windows-x64; do
  echo "=== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
  echo "=== package $preset"
  (cd "build/$preset" && cpack -B "$out" >/dev/null)
done
rm -rf "$out/_CPack_Packages"

if [ "$(id -u)" -eq 0 ]; then
  echo "=== screenshot"
  xvfb-run -a -s "-screen 0 1280x1024x24" cmake --build build/linux-release --target varnholt_screenshot
  mkdir -p "$out/screenshots"
  cp build/linux-release/packaging/screenshots/*.png "$out/screenshots/"
else
  echo "package.sh: not root, so no network namespace for the AppStream screenshot: none taken" >&2
fi
echo "=== packages in $out"
ls -l "$out"

#!/usr/bin/env bash
# Builds the packages of a release into build/packages:
#   varnholt_<version>_amd64.deb     (preset linux-release, cpack -G DEB)
#   Varnholt-<version>-win32.zip     (preset windows-x86,   cpack -G ZIP)
#   Varnholt-<version>-win64.zip     (preset windows-x64,   cpack -G ZIP)
#   SHA256SUMS                       (their checksums, for `sha256sum -c`)
# and, run as root, the AppStream screenshot that the package's metadata
# names (build/packages/screenshots), to be published with them.
# Installs what it needs first.
#
#   scripts/package.sh [--programs-only]
#
# --programs-only: build the programs and packages alone (no tests, no
# benchmarks), take no screenshot and install nothing; the packages are the
# same. The release test (tests/release) builds them so, twice.
#
# The packages are reproducible: the same commit gives the same bytes, in any
# folder and at any time (the time stamps are SOURCE_DATE_EPOCH, by default
# the time of the last commit; see cmake/Reproducible.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."

programs_only=0
case "${1:-}" in
  "") ;;
  --programs-only) programs_only=1 ;;
  *) echo "usage: $0 [--programs-only]" >&2; exit 2 ;;
esac

if [ $programs_only -eq 1 ]; then
  configure_options=(-DVARNHOLT_BUILD_TESTS=OFF -DVARNHOLT_BUILD_BENCHMARKS=OFF -DVARNHOLT_WARNINGS_AS_ERRORS=OFF)
else
  # The presets' own choice, also after a --programs-only run in this tree;
  # warnings stay warnings, as in any user's build.
  configure_options=(-DVARNHOLT_BUILD_TESTS=ON -DVARNHOLT_BUILD_BENCHMARKS=ON -DVARNHOLT_WARNINGS_AS_ERRORS=OFF)
  bash scripts/install-deps.sh build windows package release
fi

# The packages' file modes are the staged files' modes, as made under the
# umask: Debian's usual one.
umask 022
# Under a make job server (scripts/test.sh runs the release test so) the
# builds take their jobs from it; otherwise one a core.
parallel=(-j "$(nproc)")
[[ ${MAKEFLAGS:-} != *jobserver* ]] || parallel=()
out=$PWD/build/packages
rm -rf "$out"
mkdir -p "$out"
for preset in linux-release windows-x86 windows-x64; do
  echo "=== build $preset"
  cmake --preset "$preset" "${configure_options[@]}" >/dev/null
  cmake --build --preset "$preset" "${parallel[@]}"
  echo "=== package $preset"
  (cd "build/$preset" && cpack -B "$out" >/dev/null)
done
rm -rf "$out/_CPack_Packages"
(cd "$out" && sha256sum -- *.deb *.zip >SHA256SUMS)

if [ $programs_only -eq 1 ]; then
  :
elif [ "$(id -u)" -eq 0 ]; then
  echo "=== screenshot"
  xvfb-run -a -s "-screen 0 1280x1024x24" cmake --build build/linux-release --target varnholt_screenshot
  mkdir -p "$out/screenshots"
  cp build/linux-release/packaging/screenshots/*.png "$out/screenshots/"
else
  echo "package.sh: not root, so no network namespace for the AppStream screenshot: none taken" >&2
fi
echo "=== packages in $out"
ls -l "$out"
cat "$out/SHA256SUMS"

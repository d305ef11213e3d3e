#!/usr/bin/env bash
# A release as a rebuilder and a security reviewer see it:
#   - the packages (the .deb and both Windows archives, and SHA256SUMS) are
#     built twice from copies of the source in two scratch folders of
#     different paths, the second under a clock 400 days ahead and in
#     another time zone (faketime), and must be the same byte for byte;
#     where they differ, diffoscope shows how;
#   - the programs in them carry their protections: hardening-check on the
#     Linux programs, cmake/check_windows_image.cmake on the Windows ones.
# Each build is `scripts/package.sh --programs-only` (no tests, no
# benchmarks); the two run side by side.
#
#   reproducible_release.sh SOURCE_DIR SCRATCH_DIR
#
# Exit code 77 (skipped) when a tool is missing. The scratch folder is
# removed after a pass (kept with RELEASE_TEST_KEEP=1) and kept after a
# failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$1" && pwd)
scratch=$2

missing=()
for tool in faketime diffoscope hardening-check dpkg-deb dpkg-shlibdeps unzip scdoc cpack \
            x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix \
            x86_64-w64-mingw32-objdump i686-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIPPED: not installed: ${missing[*]} (bash scripts/install-deps.sh build windows package release)"
  exit 77
fi

rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
first=$scratch/one/varnholt
second=$scratch/second-build-folder/varnholt-source
for copy in "$first" "$second"; do
  mkdir -p "$copy"
  tar -C "$source_dir" --exclude=./build --exclude='./build-*' --exclude=./.git --exclude='./.wine*' -cf - . |
    tar -C "$copy" -xf -
done

build() {  # build COPY LOG [wrapper...]
  local copy=$1 log=$2
  shift 2
  (cd "$copy" && "$@" bash scripts/package.sh --programs-only) >"$log" 2>&1
}
echo "building in $first"
build "$first" "$scratch/one.log" env &
first_pid=$!
echo "building in $second, 400 days ahead, time zone Pacific/Chatham"
# The second never takes objects from the store the first uses, which would
# hide a compiler output that differs: it compiles with a store of its own,
# filled only by earlier second builds, under the same clock, time zone and
# folder. RELEASE_TEST_SECOND_CCACHE=off compiles everything anew.
second_cache=(CCACHE_DIR="${XDG_CACHE_HOME:-$HOME/.cache}/varnholt/ccache-release-second")
[ "${RELEASE_TEST_SECOND_CCACHE:-on}" = off ] && second_cache=(CCACHE_DISABLE=1)
build "$second" "$scratch/second.log" env "${second_cache[@]}" TZ=Pacific/Chatham faketime -f +400d &
second_pid=$!
failed=0
for job in "$first_pid:$scratch/one.log" "$second_pid:$scratch/second.log"; do
  if ! wait "${job%%:*}"; then
    echo "FAILED: scripts/package.sh --programs-only, log ${job#*:}; its end:" >&2
    tail -n 40 "${job#*:}" >&2
    failed=1
  fi
done
[ $failed -eq 0 ] || exit 1

first_out=$first/build/packages
second_out=$second/build/packages
packages=$(cd "$first_out" && ls -- *.deb *.zip SHA256SUMS)
for out in "$first_out" "$second_out"; do
  echo "=== sha256sum in $out"
  (cd "$out" && sha256sum -- *.deb *.zip)
done
for package in $packages; do
  if [ ! -f "$second_out/$package" ]; then
    echo "FAILED: the second build made no $package" >&2
    failed=1
  elif cmp -s "$first_out/$package" "$second_out/$package"; then
    echo "same: $package"
  else
    echo "FAILED: $package differs between the two builds; diffoscope:" >&2
    diffoscope --no-progress --text - --max-text-report-size 200000 \
      "$first_out/$package" "$second_out/$package" >&2 || true
    failed=1
  fi
done

# The programs as packaged (stripped).
unpacked=$scratch/unpacked
mkdir -p "$unpacked/deb"
dpkg-deb -x "$first_out"/varnholt_*.deb "$unpacked/deb"
echo "=== hardening-check"
# Debian 12's C start files (Scrt1.o, crti.o, crtn.o) carry no CET
# property, so no program linked there is marked for it, even compiled
# with -fcf-protection: that line is reported, not required.
if ! hardening-check --nocfprotection "$unpacked/deb/usr/bin/varnholt" "$unpacked/deb/usr/bin/varnholt-report"; then
  echo "FAILED: hardening-check" >&2
  failed=1
fi
echo "=== Windows image check"
for zip in "$first_out"/*.zip; do
  case $zip in
    *-win32.zip) objdump=i686-w64-mingw32-objdump ;;
    *) objdump=x86_64-w64-mingw32-objdump ;;
  esac
  dir=$unpacked/$(basename "$zip" .zip)
  mkdir -p "$dir"
  unzip -q "$zip" -d "$dir"
  if ! [ -s "$(echo "$dir"/*/varnholt-report.schema.json)" ]; then
    echo "FAILED: $(basename "$zip") has no varnholt-report.schema.json" >&2
    failed=1
  fi
  for image in "$dir"/*/*.exe; do
    cmake -DOBJDUMP="$objdump" -DIMAGE="$image" -P "$here/../../cmake/check_windows_image.cmake" || failed=1
  done
done

if [ $failed -ne 0 ]; then
  echo "FAILED; the builds are kept in $scratch" >&2
  exit 1
fi
[ -n "${RELEASE_TEST_KEEP:-}" ] || rm -rf "$scratch"
echo "the packages are the same from both builds, and every program is hardened"

#!/usr/bin/env bash
# Builds the Linux programs with another Debian release's compilers and runs
# their unit and system tests there, in a root of that release:
#
#   build_in_debian.sh SUITE BUILD_DIR      e.g. build_in_debian.sh trixie build/debian13
#
#   - the release build (g++, warnings as errors) and its tests labelled
#     unit and system (the Debian package's own tests run on this machine,
#     where the package is also installed into a fresh root of SUITE);
#   - the fuzz targets (clang, warnings as errors), each run once over its
#     seeds.
#
# The root is made once by debootstrap (tests/debian/debian_root.sh) and kept
# in the machine's cache with what the build installs into it and its own
# ccache store; the source is mounted into it read-only, BUILD_DIR writable.
# Run as root (a chroot, mounts, network namespaces); exit code 77
# (skipped) where no root can be made here.
set -euo pipefail
suite=$1
build=$2
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
. "$here/debian_root.sh"

skip() {
  echo "SKIPPED: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "a chroot and its mounts need root"
unshare --mount true 2>/dev/null || skip "no mount namespace can be made here"

cache=$(debian_cache "$suite" build)
mkdir -p "$cache" "$build"
build=$(cd "$build" && pwd)
# One run at a time works in the cached root.
exec 9>"$cache.lock"
flock 9
status=0
root=$(debian_root "$cache" "$suite") || status=$?
[ $status = 0 ] || { [ $status = 77 ] && skip "no Debian $suite root can be made here"; exit 1; }
mkdir -p "$cache/ccache" "$cache/archives/partial" "$root/src" "$root/build" "$root/ccache"

# Builds take their jobs from the calling make's job server where there is
# one, else one a core.
parallel=()
[[ ${MAKEFLAGS:-} == *jobserver* ]] || parallel=(--parallel "$(nproc)")

export root source_dir build cache
export parallel_option="${parallel[*]}" makeflags="${MAKEFLAGS:-}"
# Every mount goes with the mount namespace when the script ends. The root
# becomes the namespace's own root (pivot_root, not chroot), so that a test
# that enters a mount namespace made from it (setns resets the root to the
# namespace's) stays inside the root, as on a machine of that release.
unshare --mount --propagation private bash -euo pipefail <<'IN_MOUNT_NAMESPACE'
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t sysfs sysfs "$root/sys"
mount -t tmpfs tmpfs "$root/run"
mount -t tmpfs tmpfs "$root/tmp"
mount --bind "$source_dir" "$root/src"
mount -o remount,bind,ro "$root/src"
mount --bind "$build" "$root/build"
mount --bind "$cache/ccache" "$root/ccache"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/.host"
cd "$root"
pivot_root . .host
cd /
umount -l /.host
in_root() {
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
    CCACHE_DIR=/ccache MAKEFLAGS="$makeflags" "$@"
}
in_root bash /src/scripts/install-deps.sh build test fuzz >/dev/null
echo "== Debian $(cat /etc/debian_version): $(in_root g++ --version | head -n 1), $(in_root cmake --version |
  head -n 1), $(in_root clang++ --version | head -n 1)"

echo "== release build"
in_root cmake -S /src -B /build/release -DCMAKE_BUILD_TYPE=Release -DVARNHOLT_WARNINGS_AS_ERRORS=ON \
  -DVARNHOLT_BUILD_BENCHMARKS=OFF -DVARNHOLT_MANUALS=OFF >/dev/null
in_root cmake --build /build/release $parallel_option
echo "== its unit and system tests"
in_root ctest --test-dir /build/release -j 1 -L '^(unit|system)$' -E '^package_' --output-on-failure

echo "== fuzz targets"
in_root cmake -S /src -B /build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVARNHOLT_SANITIZE=ON -DVARNHOLT_FUZZ=ON -DVARNHOLT_BUILD_TESTS=OFF -DVARNHOLT_BUILD_BENCHMARKS=OFF \
  -DVARNHOLT_MANUALS=OFF -DVARNHOLT_WARNINGS_AS_ERRORS=ON >/dev/null
in_root cmake --build /build/fuzz $parallel_option
for fuzzer in /build/fuzz/fuzz/*_fuzzer; do
  name=$(basename "$fuzzer" _fuzzer)
  in_root "/build/fuzz/fuzz/${name}_fuzzer" -runs=0 "/src/fuzz/corpus/$name" 2>&1 | grep -E '^(Done|#[0-9]+.*DONE)' |
    sed "s/^/$name: /" || { echo "$name: its seeds failed"; exit 1; }
done
IN_MOUNT_NAMESPACE

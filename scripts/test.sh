#!/usr/bin/env bash
# Builds every configuration and runs every test: the Linux builds (debug
# with sanitizers, release), the 64-bit Windows build under Wine in a virtual
# display, and the 32-bit Windows release build under the 32-bit Wine in an
# emulated guest (tests/guest), which brings its own display; the 32-bit
# build once more with a 64-bit time_t as Visual Studio builds it, to check
# the record layout there (compiled only); then a short run of each fuzz
# target (scripts/fuzz.sh). Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
status=0
for preset in linux-debug linux-release windows-x64 windows-x86 windows-x86-time64; do
  echo "=== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

run_tests() {
  echo "=== test $1"
  if ! xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset "$1" -j 1; then status=1; fi
}
run_tests linux-debug
run_tests linux-release
run_tests windows-x64
echo "=== test windows-x86 (in the guest)"
if ! ctest --preset windows-x86; then status=1; fi

# 20 seconds of each fuzz target; a crash it finds fails the run.
if ! FUZZ_BUILD_JOBS=$jobs bash scripts/fuzz.sh 20; then status=1; fi
exit $status

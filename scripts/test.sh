#!/usr/bin/env bash
# Builds every configuration and runs every test: the Linux builds (debug
# with sanitizers, release), the 64-bit Windows build under Wine in a virtual
# display, and the 32-bit Windows release build under the 32-bit Wine: here
# where this machine's kernel runs 32-bit programs, with one boot of the
# emulated guest (tests/guest) as the check that the guest still works,
# otherwise wholly in the guest, which then runs beside the rest of the
# run (it keeps one core busy). The 32-bit build once more with a 64-bit
# time_t as Visual Studio builds it, to check the record layout there
# (compiled only); then a short run of each fuzz target (scripts/fuzz.sh).
# Installs what it needs first; ends with the list of skipped tests.
#
# VARNHOLT_X86_IN_GUEST=yes runs the 32-bit build's tests in the guest even
# where this kernel could run them.
set -euo pipefail
shopt -s extglob
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build test windows guest fuzz package release

jobs=$(nproc)
status=0
started=$SECONDS
# How long the run has taken so far, for the step headings and the end.
elapsed() { echo "$(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"; }
at() { echo "at $(elapsed)"; }
build() {
  echo "=== build $1 ($(at))"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

skipped=()
# Notes the tests that ctest skipped (its summary in $1) with the reason
# each printed (in ctest's log $2): a "SKIPPED: why" line, or GoogleTest's
# message after "Skipped".
note_skipped() {
  local summary=$1 log=$2 preset=$3 name reason
  while IFS= read -r name; do
    reason=$(awk -v name="$name" '
      { line = $0 }
      sub(/^[0-9]+\/[0-9]+ Test: /, "", line) { inside = (line == name); next }
      !inside { next }
      /^<end of output>/ { exit }
      after_skip { print; exit }
      /^SKIPPED: / { sub(/^SKIPPED: /, ""); print; exit }
      /: Skipped$/ { after_skip = 1 }
    ' "$log" 2>/dev/null)
    skipped+=("$preset: $name${reason:+ ($reason)}")
  done < <(sed -n "s/^[[:space:]]*[0-9]* - \\(.*\\) (Skipped)$/\\1/p" "$summary")
}

# run_tests PRESET [xvfb]: the preset's tests, the skipped ones noted.
run_tests() {
  local preset=$1 display=${2:-} summary
  echo "=== test $preset ($(at))"
  summary=$(mktemp)
  local command=(ctest --preset "$preset" -j 1)
  [ -n "$display" ] && command=(xvfb-run -a -s "-screen 0 1280x1024x24" "${command[@]}")
  if ! "${command[@]}" | tee "$summary"; then status=1; fi
  # The test presets of the 32-bit build test build/windows-x86.
  note_skipped "$summary" "build/${preset/%-@(native|guest-check)/}/Testing/Temporary/LastTest.log" "$preset"
  rm -f "$summary"
}

# The guest emulates one processor on one of this machine's cores, so when
# the 32-bit tests run there they run beside everything else, their output
# kept until the end, and the rest of the run gives way to it.
guest_log=$(mktemp)
guest_pid=
build windows-x86
if [ "${VARNHOLT_X86_IN_GUEST:-no}" != yes ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
  x86_in_guest=no
else
  x86_in_guest=yes
  echo "=== windows-x86: this kernel runs no 32-bit programs, so every test runs in the guest, beside the rest"
  (
    run_tests windows-x86
    echo "=== the guest's run ended ($(at))"
    for line in "${skipped[@]}"; do echo "skipped: $line"; done
    echo "status: $status"
  ) >"$guest_log" 2>&1 &
  guest_pid=$!
  guest_started=$((SECONDS - started))
  # The emulator slows down far more than its share when the builds and
  # tests beside it take its core: they yield to it.
  renice -n 10 -p $$ >/dev/null
fi
for preset in linux-debug linux-release windows-x64 windows-x86-time64; do build "$preset"; done

run_tests linux-debug xvfb
run_tests linux-release xvfb
run_tests windows-x64 xvfb
if [ "$x86_in_guest" = no ]; then
  echo "=== windows-x86: this kernel runs 32-bit programs, so the tests run here, and one suite in the guest"
  run_tests windows-x86-native xvfb
  run_tests windows-x86-guest-check
fi

# 20 seconds of each fuzz target; a crash it finds fails the run.
echo "=== fuzz targets ($(at))"
if ! FUZZ_BUILD_JOBS=$jobs bash scripts/fuzz.sh 20; then status=1; fi

if [ -n "$guest_pid" ]; then
  wait "$guest_pid" || true
  echo "=== the guest's run of windows-x86 (beside the rest since $guest_started s; the rest ended $(at))"
  grep -v -e '^skipped: ' -e '^status: ' "$guest_log" || true
  while IFS= read -r line; do skipped+=("${line#skipped: }"); done < <(grep '^skipped: ' "$guest_log")
  grep -q '^status: 0$' "$guest_log" || status=1
fi
rm -f "$guest_log"

echo "=== skipped tests: ${#skipped[@]}"
for line in "${skipped[@]}"; do echo "  $line"; done
echo "=== test.sh: $([ $status = 0 ] && echo passed || echo FAILED) in $(elapsed)"
exit $status

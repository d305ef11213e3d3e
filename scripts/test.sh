#!/usr/bin/env bash
# Builds every configuration and runs every test: the Linux builds (debug
# with sanitizers, release), the 64-bit Windows build under Wine in a virtual
# display, and the 32-bit Windows release build under the 32-bit Wine: here
# where this machine's kernel runs 32-bit programs, with one boot of the
# emulated guest (tests/guest) as the check that the guest still works,
# otherwise wholly in the guest. The 32-bit build once more with a 64-bit
# time_t as Visual Studio builds it, to check the record layout there
# (compiled only); then a short run of each fuzz target (scripts/fuzz.sh).
# Installs what it needs first; ends with the list of skipped tests.
#
# After the 32-bit build, two workers take the remaining steps in turn, one
# step each at a time: the first starts with the guest's run where the
# 32-bit tests run there (it keeps one core busy for most of the run). A
# step's output is printed when it ends.
#
# VARNHOLT_X86_IN_GUEST=yes runs the 32-bit build's tests in the guest even
# where this kernel could run them.
set -euo pipefail
shopt -s extglob
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build test windows guest fuzz package release

jobs=$(nproc)
started=$SECONDS
# How long the run has taken so far, for the step headings and the end.
elapsed() { echo "$(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"; }
at() { echo "at $(elapsed)"; }
build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"
}

# The workers' shared state: a folder per claimed step (mkdir claims it),
# a file per ended, failed or not run one, the skipped tests, each step's log.
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
mkdir "$state/claimed" "$state/ended" "$state/failed" "$state/unbuilt" "$state/logs"
: >"$state/skipped"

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
    echo "$preset: $name${reason:+ ($reason)}" >>"$state/skipped"
  done < <(sed -n "s/^[[:space:]]*[0-9]* - \\(.*\\) (Skipped)$/\\1/p" "$summary")
}

# run_tests PRESET DISPLAY [CTEST_ARG...]: the preset's tests, the skipped
# ones noted. DISPLAY is the first X server number xvfb-run tries, none for
# no display; the workers start from different numbers so that two never
# take the same.
run_tests() {
  local preset=$1 display=$2
  shift 2
  # The test presets of the 32-bit build test build/windows-x86.
  run_ctest "$preset" "build/${preset/%-@(native|guest-check)/}" "$display" --preset "$preset" "$@"
}

# run_ctest NAME FOLDER DISPLAY CTEST_ARG...: ctest with the arguments,
# which choose the tests of FOLDER, where ctest keeps its log: a build
# folder, or one below it that holds only some of its tests (two runs keep
# two logs there). The skipped tests are noted as NAME's.
run_ctest() {
  local name=$1 folder=$2 display=$3 summary status=0
  shift 3
  summary=$(mktemp)
  local command=(ctest -j 1 "$@")
  [ "$display" != none ] && command=(xvfb-run -a -n "$display" -s "-screen 0 1280x1024x24" "${command[@]}")
  "${command[@]}" | tee "$summary" || status=1
  note_skipped "$summary" "$folder/Testing/Temporary/LastTest.log" "$name"
  rm -f "$summary"
  return $status
}

# The steps, as KIND:PRESET, the longest first so that the last ones,
# which the worker that ends first leaves to the other, are short. The
# release test (label "release", in its own folder of the linux-release
# build) is a step of its own: it makes its own builds of the packages,
# twice, the first from the objects that the presets' builds left in
# ccache.
steps=(build:linux-debug build:linux-release build:windows-x64 release:linux-release fuzz:linux-fuzz
       test:linux-release test:linux-debug test:windows-x64 build:windows-x86-time64)

# prerequisites STEP: the steps that have to end before STEP starts: its
# preset's build (the release test: the packages' presets' builds); the
# guest check tests the same build folder as the native tests.
prerequisites() {
  case $1 in
    build:* | fuzz:* | test:windows-x86-native) ;;
    release:linux-release) echo build:linux-release build:windows-x64 ;;
    test:windows-x86-guest-check) echo test:windows-x86-native ;;
    *) echo "build:${1#*:}" ;;
  esac
}

# run_step STEP DISPLAY: runs it, its output kept and then printed whole.
run_step() {
  local step=$1 display=$2 kind=${1%%:*} preset=${1#*:} from log status=0
  from=$(elapsed)
  log=$state/logs/$step
  case $kind in
    build) build "$preset" ;;
    # The guest check boots the guest, which needs no display.
    test) run_tests "$preset" "$([[ $preset == *-guest-check ]] && echo none || echo "$display")" -LE release ;;
    release) run_ctest "$preset" "build/$preset/tests/release" none --test-dir "build/$preset/tests/release" --output-on-failure ;;
    # 20 seconds of each fuzz target; a crash it finds fails the run.
    fuzz) FUZZ_BUILD_JOBS=$jobs bash scripts/fuzz.sh 20 ;;
  esac >"$log" 2>&1 || status=1
  [ $status = 0 ] || touch "$state/failed/$step"
  touch "$state/ended/$step"
  {
    echo "=== $kind $preset (from $from to $(elapsed))$([ $status = 0 ] || echo ': FAILED')"
    cat "$log"
  } | print
}

# Prints its input whole, never in the middle of the other worker's output.
print() {
  {
    flock 9
    cat
  } 9>"$state/print"
}

# worker DISPLAY: takes the first step not yet taken whose prerequisites
# have ended, until none is left. A step whose build failed is not run.
worker() {
  local display=$1 step before waiting unbuilt
  while :; do
    waiting=no
    for step in "${steps[@]}"; do
      [ -d "$state/claimed/$step" ] && continue
      unbuilt=no
      for before in $(prerequisites "$step"); do
        [ -e "$state/ended/$before" ] || continue 2
        if [ -e "$state/unbuilt/$before" ] || { [ "${before%%:*}" = build ] && [ -e "$state/failed/$before" ]; }; then
          unbuilt=yes
        fi
      done
      mkdir "$state/claimed/$step" 2>/dev/null || continue
      if [ $unbuilt = yes ]; then
        echo "=== ${step/:/ }: not run, a build failed ($(at))" | print
        touch "$state/failed/$step" "$state/unbuilt/$step" "$state/ended/$step"
      else
        run_step "$step" "$display"
      fi
      continue 2
    done
    # Every step is taken once none is left to wait for.
    for step in "${steps[@]}"; do [ -d "$state/claimed/$step" ] || waiting=yes; done
    [ $waiting = yes ] || return 0
    sleep 1
  done
}

echo "=== build windows-x86 ($(at))"
build windows-x86
first_worker_step=
if [ "${VARNHOLT_X86_IN_GUEST:-no}" != yes ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
  echo "=== windows-x86: this kernel runs 32-bit programs, so the tests run here, and one suite in the guest"
  steps+=(test:windows-x86-native test:windows-x86-guest-check)
else
  echo "=== windows-x86: this kernel runs no 32-bit programs, so every test runs in the guest, beside the rest"
  first_worker_step=test:windows-x86
  mkdir "$state/claimed/$first_worker_step"
fi
echo "=== the other steps, two at a time, each printed when it ends ($(at))"
(
  [ -z "$first_worker_step" ] || run_step "$first_worker_step" none
  worker 99
) &
first_worker=$!
(
  # The emulator slows down far more than its share when the steps beside
  # it take its core: they yield to it.
  [ -z "$first_worker_step" ] || renice -n 10 -p "$BASHPID" >/dev/null
  worker 150
) &
second_worker=$!
wait "$first_worker" "$second_worker" || true

failed=("$state"/failed/*)
mapfile -t skipped <"$state/skipped"
echo "=== skipped tests: ${#skipped[@]}"
for line in "${skipped[@]}"; do echo "  $line"; done
if [ -e "${failed[0]}" ]; then
  echo "=== failed: $(for f in "${failed[@]}"; do basename "$f"; done | tr '\n' ' ' | sed 's/:/ /g')"
  echo "=== test.sh: FAILED in $(elapsed)"
  exit 1
fi
echo "=== test.sh: passed in $(elapsed)"

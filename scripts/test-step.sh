#!/usr/bin/env bash
# Runs one step of scripts/test.sh (the steps and their order are in
# scripts/test-steps.mk, which calls this):
#
#   scripts/test-step.sh STATE STEP LIMIT_SECONDS
#
# The step runs within its time limit (the whole process group is stopped
# when it runs over); its output goes to STATE/logs/STEP and is printed
# whole when it ends, under a heading with its start and end times. It
# leaves STATE/passed/STEP only when it passed, and otherwise says why in
# STATE/failed/STEP, so a step that dies without a word still counts as
# failed. The tests that ctest skipped go to STATE/skipped.
#
# Builds take their jobs from the calling make's job server (no -j of their
# own), so the whole run never runs more jobs than make's -j.
#
# For checking the runner itself: VARNHOLT_TEST_FAIL=STEP makes that step
# fail at once, VARNHOLT_TEST_HANG=STEP makes it hang until its limit, and
# VARNHOLT_TEST_LIMIT=SECONDS replaces every step's time limit.
set -uo pipefail
state=$1 step=$2 limit=${VARNHOLT_TEST_LIMIT:-$3}
cd "$(dirname "$0")/.."

# The time since the run began (test.sh keeps it in STATE/started).
elapsed() {
  local seconds=$(($(date +%s) - $(cat "$state/started")))
  echo "$((seconds / 60)) min $((seconds % 60)) s"
}

build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1"
}

# Notes the tests that ctest skipped (its output in $1) with the reason
# each printed (in ctest's log $2): a "SKIPPED: why" line, or GoogleTest's
# message after "Skipped".
note_skipped() {
  local summary=$1 log=$2 name reason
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
    echo "$step: $name${reason:+ ($reason)}" >>"$state/skipped"
  done < <(sed -n "s/^[[:space:]]*[0-9]* - \\(.*\\) (Skipped)$/\\1/p" "$summary")
}

# run_ctest FOLDER CTEST_ARG...: ctest in a virtual X display (the window
# tests need one), the skipped tests noted; FOLDER holds ctest's log. Each
# step starts looking for a free display number at its own, so that two
# steps that start at once do not race for the same one.
run_ctest() {
  local folder=$1 summary status=0 display
  shift
  summary=$(mktemp)
  display=$((100 + $(printf '%s' "$step" | cksum | cut -d ' ' -f 1) % 50 * 10))
  xvfb-run -a -n "$display" -s "-screen 0 1280x1024x24" ctest -j 1 "$@" | tee "$summary"
  # ctest's status, not tee's, whatever the shell's options.
  [ "${PIPESTATUS[0]}" = 0 ] || status=1
  note_skipped "$summary" "$folder/Testing/Temporary/LastTest.log"
  rm -f "$summary"
  return $status
}

run() {
  [ "${VARNHOLT_TEST_FAIL:-}" = "$step" ] && { echo "failing as VARNHOLT_TEST_FAIL asks"; return 1; }
  [ "${VARNHOLT_TEST_HANG:-}" = "$step" ] && { echo "hanging as VARNHOLT_TEST_HANG asks"; sleep infinity; }
  case $step in
    build-*) build "${step#build-}" ;;
    # The 32-bit build's tests: in the guest, or here and one suite there.
    test-windows-x86-guest) run_ctest build/windows-x86 --preset windows-x86 ;;
    test-windows-x86-native) run_ctest build/windows-x86 --preset windows-x86-native ;;
    test-windows-x86-guest-check) run_ctest build/windows-x86 --preset windows-x86-guest-check ;;
    test-*) run_ctest "build/${step#test-}" --preset "${step#test-}" -LE release ;;
    # The release packages, built twice from the objects the presets' builds
    # left in ccache (label "release", in its own folder of linux-release).
    release) run_ctest build/linux-release/tests/release --test-dir build/linux-release/tests/release \
               --output-on-failure ;;
    # A short run of each fuzz target, one at a time (the step is one job);
    # a crash it finds fails the run.
    fuzz) FUZZ_JOBS=1 bash scripts/fuzz.sh 20 ;;
    debian13) bash tests/debian/build_in_debian.sh trixie build/debian13 ;;
    *) echo "test-step.sh: unknown step '$step'"; return 2 ;;
  esac
}

from=$(elapsed)
mkdir -p "$state/logs" "$state/passed" "$state/failed"
log=$state/logs/$step
echo "the step did not end (its runner was killed)" >"$state/failed/$step"
# The step in a process group of its own, stopped with everything it
# started when it runs over its limit (and killed 30 s after that).
export -f run build run_ctest note_skipped
export state step
# Beside the emulated guest, which slows down far more than its share when
# it has to share its core, the other steps yield to it.
priority=()
[ -e "$state/guest-runs" ] && [ "$step" != test-windows-x86-guest ] && priority=(nice -n 10)
"${priority[@]}" timeout --kill-after=30 "$limit" bash -o pipefail -c run >"$log" 2>&1
status=$?
case $status in
  0) rm -f "$state/failed/$step"; touch "$state/passed/$step" ;;
  124 | 137) echo "timed out after $limit s" >"$state/failed/$step" ;;
  *) echo "exit code $status" >"$state/failed/$step" ;;
esac
{
  flock 9
  echo "=== $step (from $from to $(elapsed))$([ $status = 0 ] || echo ": FAILED, $(cat "$state/failed/$step")")"
  cat "$log"
} 9>>"$state/print"
exit $status

#!/usr/bin/env bash
# scripts/test-step.sh, the runner of each test.sh step, with a stand-in
# ctest: a step passes only when its ctest passed, and a failed, hung or
# silently dying ctest fails it with the reason.
#   test_runner_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
failures=0

# check WHAT CTEST_BODY LIMIT EXPECTED_EXIT EXPECTED_REASON: runs the step
# test-linux-release with a ctest that runs CTEST_BODY.
check() {
  local what=$1 body=$2 limit=$3 expected_exit=$4 expected_reason=$5 state status reason
  state=$(mktemp -d "$work/state.XXXXXX")
  date +%s >"$state/started"
  : >"$state/skipped"
  printf '#!/bin/sh\n%s\n' "$body" >"$work/bin/ctest"
  chmod +x "$work/bin/ctest"
  PATH="$work/bin:$PATH" bash "$source_dir/scripts/test-step.sh" "$state" test-linux-release "$limit" >"$state/out" 2>&1
  status=$?
  reason=$(cat "$state/failed/test-linux-release" 2>/dev/null || echo passed)
  if [ "$status" != "$expected_exit" ] || [ "$reason" != "$expected_reason" ]; then
    echo "FAILED: $what: exit $status, '$reason' (expected exit $expected_exit, '$expected_reason')"
    sed 's/^/  | /' "$state/out"
    failures=$((failures + 1))
  else
    echo "ok: $what: exit $status, '$reason'"
  fi
}

check "ctest passes" 'echo "100% tests passed"; exit 0' 30 0 passed
check "ctest fails" 'echo "1 tests failed"; exit 8' 30 1 "exit code 1"
check "ctest hangs" 'sleep 60' 2 124 "timed out after 2 s"
check "ctest is killed" 'kill -9 $$' 30 1 "exit code 1"

echo "$((4 - failures)) passed, $failures failed"
[ $failures -eq 0 ]

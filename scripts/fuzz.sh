#!/usr/bin/env bash
# Builds the linux-fuzz preset and runs each fuzz target for SECONDS (20 by
# default) from its seeds in fuzz/corpus/<target>/ and
# what earlier runs kept in build/linux-fuzz/fuzz/found/<target>/. Prints
# libFuzzer's closing lines for each; runs FUZZ_JOBS targets at a time (one
# a core by default); exits 1 when a target finds a crash, a
# leak, a time-out or a failed check, whose input libFuzzer saves as
# build/linux-fuzz/fuzz/crashes/<target>/crash-* (its log: .../logs/<target>.log).
#
#   scripts/fuzz.sh [SECONDS [TARGET...]]     e.g. scripts/fuzz.sh 600 netlink_report
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(form_description netlink_report dhclient_leases networkd_lease nm_device_state
           resolv_conf resolved_link_state udev_record)
fi

cmake --preset linux-fuzz >/dev/null
cmake --build --preset linux-fuzz -j "${FUZZ_BUILD_JOBS:-2}"

build=build/linux-fuzz/fuzz
# Runs one target; its summary goes to $build/logs/<target>.summary and its
# exit status is 1 when the target found a fault.
fuzz_one() {
  local target=$1 found=$build/found/$1 crashes=$build/crashes/$1 log=$build/logs/$1.log
  local summary=$build/logs/$1.summary options
  mkdir -p "$found" "$crashes" "$(dirname "$log")"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$crashes/")
  [ -f "fuzz/dict/$target.dict" ] && options+=(-dict="fuzz/dict/$target.dict")
  {
    echo "=== fuzz $target (${seconds} s)"
    # New inputs go to the first folder only: the seeds in the tree stay as they are.
    if "$build/${target}_fuzzer" "${options[@]}" "$found" "fuzz/corpus/$target" >"$log" 2>&1; then
      grep -E '^#[0-9]+[[:space:]]+DONE|^Done [0-9]+ runs' "$log" || true
    else
      echo "$target: FOUND A FAULT (input saved in $crashes/, log $log):"
      sed -n '/^==[0-9]*==ERROR\|^==[0-9]*== ERROR\|runtime error\|^fuzz check failed\|^ALARM/,/^SUMMARY/p' "$log" | head -60
      grep -m1 'Test unit written to' "$log" || tail -20 "$log"
      return 1
    fi
  } >"$summary"
}

# FUZZ_JOBS targets at a time (default: one per core), summaries in order.
jobs=${FUZZ_JOBS:-$(nproc)}
pids=()
for target in "${targets[@]}"; do
  while [ "$(jobs -pr | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$target" &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || status=1
  cat "$build/logs/${targets[$i]}.summary"
done
exit $status

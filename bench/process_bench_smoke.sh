#!/usr/bin/env bash
# The smallest case of process_bench.sh, as a test of whether it still runs
# and whether the reports it checks before timing them are sane (not of
# their times): 4 links, 30 extra processes, 3 rounds. Skipped (exit 77)
# without root or without a program it needs.
#   process_bench_smoke.sh BUILD_DIR
set -u
[ "$(id -u)" = 0 ] || { echo "SKIPPED: needs root for network namespaces"; exit 77; }
for program in ip unshare nsenter python3; do
  command -v "$program" >/dev/null || { echo "SKIPPED: needs $program, which is not installed"; exit 77; }
done
out=$(CASES=links PAIRS=2 PROCS=30 bash "$(dirname "$0")/process_bench.sh" "$1" 3 2>&1) || {
  echo "$out"
  exit 1
}
echo "$out"
# Four rows, one per case, each with three numbers.
rows=$(grep -cE '^4 links, [0-9]+ processes(, process look)? +[0-9.]+ +[0-9.]+ +[0-9.]+$' <<<"$out")
[ "$rows" = 4 ] || { echo "process_bench_smoke: $rows rows of the four cases in the table" >&2; exit 1; }

#!/usr/bin/env bash
# Wall time of varnholt-report beside `ip -4 -o addr` in a network namespace
# with 1000 interfaces (500 veth pairs, up, one IPv4 address each): the median
# of RUNS runs of each, measured in the same run. Needs root (ip netns).
#
# Usage: bench/namespace_bench.sh [VARNHOLT_REPORT [RUNS]]
#   VARNHOLT_REPORT  the program to time (default: the linux-release build)
#   RUNS             runs of each command (default 20)
#   PAIRS=N          veth pairs to create (default 500)
#   NO_HYPERFINE=1   time with a shell loop even where hyperfine is installed
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/veth_namespace.sh"
program=$(bench_program namespace_bench "${1:-}")
runs=${2:-20}
pairs=${PAIRS:-500}

ns=varnholt-bench-$$
bench_namespace "$ns" "$pairs"

if [ -z "${NO_HYPERFINE:-}" ] && command -v hyperfine >/dev/null; then
  # Both commands inside the namespace, in one hyperfine run. hyperfine
  # splits a command into words as a shell does: the path is quoted for it.
  json=$(mktemp)
  ip netns exec "$ns" hyperfine -N --warmup 3 --runs "$runs" --export-json "$json" \
    --command-name varnholt-report "$(printf '%q' "$program")" \
    --command-name "ip -4 -o addr" "ip -4 -o addr"
  # The medians, in milliseconds, from hyperfine's results.
  medians=$(grep -o '"median": *[0-9.e-]*' "$json" | sed 's/.*: *//')
  rm -f "$json"
  set -- $medians
  report_ms=$(awk -v s="$1" 'BEGIN { printf "%.2f", s * 1000 }')
  ip_ms=$(awk -v s="$2" 'BEGIN { printf "%.2f", s * 1000 }')
else
  # Without hyperfine: bash's clock around each run, no process in between.
  median_ms() {
    local times=() start end
    for ((r = 0; r < runs + 3; r++)); do
      start=$EPOCHREALTIME
      "$@" >/dev/null
      end=$EPOCHREALTIME
      [ "$r" -ge 3 ] && times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) * 1000 }')")
    done
    printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f", m }'
  }
  export -f median_ms
  report_ms=$(ip netns exec "$ns" env runs="$runs" bash -c "median_ms $(printf '%q' "$program")")
  ip_ms=$(ip netns exec "$ns" env runs="$runs" bash -c "median_ms ip -4 -o addr")
fi

echo
echo "median of $runs runs, $((2 * pairs)) interfaces:"
printf '  varnholt-report  %8s ms\n' "$report_ms"
printf '  ip -4 -o addr    %8s ms\n' "$ip_ms"

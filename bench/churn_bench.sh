#!/usr/bin/env bash
# varnholt-report while links come and go: RUNS runs in a network namespace
# of 1000 interfaces (500 veth pairs, as namespace_bench.sh builds them)
# while another process adds and removes veth pairs, with an address each,
# without pause. Prints how many runs exited 0, how many reports were
# well-formed (check_report.awk, and not empty), the range of their block
# counts and the median and slowest run; exit code 1 unless every run
# passed both. Needs root (ip netns).
#
# Usage: bench/churn_bench.sh [VARNHOLT_REPORT [RUNS]]
#   VARNHOLT_REPORT  the program to run (default: the linux-release build)
#   RUNS             runs (default 500)
#   PAIRS=N          veth pairs to create (default 500)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/veth_namespace.sh"
program=$(bench_program churn_bench "${1:-}")
runs=${2:-500}
pairs=${PAIRS:-500}

work=$(mktemp -d)
churn=()
cleanup() {
  local pid
  for pid in "${churn[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  ip netns del "$ns" 2>/dev/null || true
  rm -rf "$work"
}
ns=varnholt-churn-$$
bench_namespace "$ns" "$pairs"

# The churn: one `ip -batch` fed without end, each step adding a veth pair,
# giving one end an address, bringing it up and removing the pair again.
# -force goes on past a failed command.
churn_steps() {
  local i=0
  while :; do
    i=$(((i + 1) % 200))
    printf '%s\n' "link add name ca$i type veth peer name cb$i" \
      "address add 10.250.$i.1/24 dev ca$i" "link set ca$i up" "link del ca$i"
  done
}
# Fed through a FIFO so that both ends are children of this shell, ended
# by their own ids.
mkfifo "$work/churn"
ip -n "$ns" -force -batch - <"$work/churn" >/dev/null 2>&1 &
churn+=($!)
churn_steps >"$work/churn" &
churn+=($!)
# The next free interface index, as a new link gets it; the kernel gives
# each new link a higher one, so two of them count the links made between.
next_index() {
  ip -n "$ns" link add name vprobe type veth peer name vprobe-peer
  ip -n "$ns" -o link show vprobe | cut -d: -f1
  ip -n "$ns" link del vprobe
}
sleep 0.5
first_index=$(next_index)
started=$EPOCHREALTIME

# The runs, all from one shell inside the namespace so that only the
# program is timed. One line per run: exit code, start, end, then the
# checker's verdict.
run_reports() {
  local r start end code verdict
  for ((r = 1; r <= runs; r++)); do
    start=$EPOCHREALTIME
    code=0
    "$program" >"$work/report" 2>>"$work/errors" || code=$?
    end=$EPOCHREALTIME
    verdict=$(awk -f "$here/check_report.awk" "$work/report") || true
    [ "$verdict" = blocks=0 ] && verdict="empty report"
    echo "$code $start $end $verdict" >>"$work/runs"
  done
}
export -f run_reports
: >"$work/runs"
: >"$work/errors"
ip netns exec "$ns" env runs="$runs" program="$program" work="$work" here="$here" bash -c run_reports
kill -0 "${churn[0]}" 2>/dev/null || { echo "churn_bench: the churn process stopped early" >&2; exit 1; }
churned=$((($(next_index) - first_index - 2) / 2))
seconds=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')

succeeded=$(awk '$1 == 0' "$work/runs" | wc -l)
wellformed=$(awk '$4 ~ /^blocks=/' "$work/runs" | wc -l)
read -r min_blocks max_blocks < <(awk '$4 ~ /^blocks=/ { b = substr($4, 8) + 0; if (n++ == 0 || b < lo) lo = b; if (b > hi) hi = b }
  END { print (n ? lo : "none"), (n ? hi : "none") }' "$work/runs")
read -r median_ms slowest_ms < <(awk '{ print ($3 - $2) * 1000 }' "$work/runs" | sort -g |
  awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f %.1f\n", m, v[NR] }')
awk '$4 !~ /^blocks=/ { $1 = $2 = $3 = ""; sub(/^ +/, ""); print }' "$work/runs" >>"$work/errors"
echo
echo "$runs runs in $seconds s, $churned veth pairs added and removed meanwhile ($(awk -v n="$churned" -v s="$seconds" 'BEGIN { printf "%.0f", n / s }') a second):"
echo "  exited 0         $succeeded of $runs"
echo "  well-formed      $wellformed of $runs (blocks per report: $min_blocks to $max_blocks)"
echo "  run time         median $median_ms ms, slowest $slowest_ms ms"
if [ -s "$work/errors" ]; then
  echo "what went wrong (count, message):"
  sort "$work/errors" | uniq -c | sort -rn | head -10
fi
[ "$succeeded" -eq "$runs" ] && [ "$wellformed" -eq "$runs" ]

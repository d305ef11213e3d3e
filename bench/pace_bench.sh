#!/usr/bin/env bash
# varnholt-report at the kernel's pace: in a network namespace of 1000
# interfaces (500 veth pairs, up, each with an IPv4 address and a global IPv6
# address beside its link-local one, as veth_namespace.sh builds them) two
# runs, each of its commands in turn, round after round:
#   the text report: the raw-dump floor (the three dumps the report reads,
#   read to their end and not parsed), `ip -4 -o addr` and `varnholt-report`;
#   the JSON report (where the program has it): its own floor (the four dumps
#   it needs: links, IPv4 and IPv6 addresses, routes), `ip -4 -o addr` and
#   `varnholt-report --json`.
# Each run prints each command's median whole-process time, its time
# against its floor and against ip, its minor page faults and its largest
# resident set. Needs root (ip netns).
#
# Usage: bench/pace_bench.sh [BUILD_DIR [ROUNDS]]
#   BUILD_DIR  the build folder with tools/varnholt-report, bench/netlink_dump_floor
#              and bench/side_by_side (default: build/linux-release)
#   ROUNDS     runs of each command (default 51, after 5 warm-up rounds)
#   PAIRS=N    veth pairs to create (default 500)
#   COMPARE=P  also runs program P (another build of varnholt-report) in
#              turn, in both runs
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/veth_namespace.sh"
build=$(cd "${1:-$here/../build/linux-release}" && pwd)
program=$(bench_program pace_bench "$build/tools/varnholt-report")
floor=$build/bench/netlink_dump_floor
runner=$build/bench/side_by_side
for tool in "$floor" "$runner"; do
  if [ ! -x "$tool" ]; then echo "pace_bench: no program at $tool" >&2; exit 1; fi
done
rounds=${2:-51}
pairs=${PAIRS:-500}

ns=varnholt-pace-$$
IPV6=yes bench_namespace "$ns" "$pairs"
ip netns exec "$ns" "$floor" -v -6 | sed 's/^/  dumps: /'

# side_by_side's commands: LABEL=PROGRAM ARG..., a lone -- between two.
text=("floor=$floor" -- "ip -4 -o addr=ip" -4 -o addr -- "varnholt-report=$program")
if [ -n "${COMPARE:-}" ]; then text+=(-- "compared=$COMPARE"); fi
echo
echo "The text report: $rounds rounds, $((2 * pairs)) interfaces (/ first: against the floor, / second: against ip):"
ip netns exec "$ns" "$runner" "$rounds" 5 "${text[@]}"

if ip netns exec "$ns" "$program" --json >/dev/null 2>&1; then
  json=("floor with IPv6=$floor" -6 -- "ip -4 -o addr=ip" -4 -o addr -- "varnholt-report --json=$program" --json)
  if [ -n "${COMPARE:-}" ]; then json+=(-- "compared --json=$COMPARE" --json); fi
  echo
  echo "The JSON report: $rounds rounds (/ first: against its floor of four dumps, / second: against ip):"
  ip netns exec "$ns" "$runner" "$rounds" 5 "${json[@]}"
fi

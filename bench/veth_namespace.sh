# shellcheck shell=bash
# Sourced by the namespace benchmarks: checks what they run and builds a
# network namespace of veth pairs. Needs root.

# bench_program NAME [PROGRAM]: the absolute path of the varnholt-report that
# benchmark NAME runs (by default the linux-release build's); says why and
# fails when not run as root or when there is no such program.
bench_program() {
  local name=$1 program=${2:-$here/../build/linux-release/tools/varnholt-report}
  if [ "$(id -u)" -ne 0 ]; then echo "$name: needs root for ip netns" >&2; return 1; fi
  if [ ! -x "$program" ]; then echo "$name: no program at $program" >&2; return 1; fi
  echo "$(cd "$(dirname "$program")" && pwd)/$(basename "$program")"
}

# veth_namespace NS PAIRS: creates namespace NS with PAIRS veth pairs
# (va1/vb1 ...), each end up with an IPv4 address of its own (and, with
# IPV6=yes, a global IPv6 address beside its link-local one), and a default
# route. One `ip -batch` for the links and one for their addresses:
# thousands of separate `ip` calls would take longer than the measurement.
veth_namespace() {
  local ns=$1 pairs=$2 i
  ip netns add "$ns"
  for ((i = 1; i <= pairs; i++)); do
    echo "link add name va$i type veth peer name vb$i"
  done | ip -n "$ns" -batch -
  for ((i = 1; i <= pairs; i++)); do
    echo "link set va$i up"
    echo "link set vb$i up"
    echo "address add 10.$((i / 250)).$((i % 250)).1/24 dev va$i"
    echo "address add 10.$((100 + i / 250)).$((i % 250)).1/24 dev vb$i"
    if [ "${IPV6:-no}" = yes ]; then
      echo "address add 2001:db8:$((i / 250)):$((i % 250))::1/64 dev va$i nodad"
      echo "address add 2001:db8:$((100 + i / 250)):$((i % 250))::1/64 dev vb$i nodad"
    fi
  done | ip -n "$ns" -batch -
  ip -n "$ns" route add default via 10.0.1.254 dev va1
}

# bench_namespace NS PAIRS: builds namespace NS of PAIRS veth pairs and says
# what it holds. The script's own `cleanup`, or else one that removes the
# namespace, runs when the script ends.
bench_namespace() {
  local ns=$1
  # shellcheck disable=SC2317  # called by the trap
  declare -F cleanup >/dev/null || cleanup() { ip netns del "$1" 2>/dev/null || true; }
  # shellcheck disable=SC2064  # the namespace's name is known now
  trap "cleanup '$ns'" EXIT
  trap 'exit 130' INT TERM
  veth_namespace "$ns" "$2"
  echo "namespace $ns: $(ip -n "$ns" -o link | wc -l) links, $(ip -n "$ns" -4 -o addr | wc -l) IPv4 addresses"
}

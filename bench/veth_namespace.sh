# Sourced by the namespace benchmarks: builds a network namespace of veth
# pairs. Needs root.

# veth_namespace NS PAIRS: creates namespace NS with PAIRS veth pairs
# (va1/vb1 ...), each end up with an IPv4 address of its own, and a default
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
  done | ip -n "$ns" -batch -
  ip -n "$ns" route add default via 10.0.1.254 dev va1
}

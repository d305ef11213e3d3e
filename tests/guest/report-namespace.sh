#!/usr/bin/env bash
# The command-line report of the Windows build under Wine, in a network
# namespace made here (a veth pair, one end on a bridge, IPv4 and IPv6
# addresses, default routes, a second veth pair down with an MTU of its own,
# a resolv.conf of its own), compared with `ip -j` there: the text report by
# report_matches_ip.cmake, the JSON report's further keys (and the document
# against its schema) by report_json_matches_ip.py. Needs root.
#   report-namespace.sh EMULATOR PROGRAM VALIDATOR SCHEMA
# Wine reads the adapters in its services, which start with its server: the
# server of the prefix that EMULATOR runs programs in is ended (by the
# emulator, which alone knows that prefix) before, so that it starts in the
# namespace, and after, so that later programs do not see the namespace.
set -euo pipefail
[ $# = 4 ] || { echo "usage: report-namespace.sh EMULATOR PROGRAM VALIDATOR SCHEMA" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
emulator=$1 program=$2 validator=$3 schema=$4
ns=varnholt-wine-$$

end_server() { "$emulator" --end-server || true; }
cleanup() {
  end_server
  ip netns del "$ns" 2>/dev/null || true
  rm -rf "/etc/netns/$ns"
  rmdir /etc/netns 2>/dev/null || true
}
trap cleanup EXIT

modprobe -q -a veth bridge 2>/dev/null || true
ip netns add "$ns"
in_ns() { ip -n "$ns" "$@"; }
# No duplicate address detection, so that no address is tentative by the
# time the report reads it, but on vc0, which stays down: its address
# stays tentative.
ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0
in_ns link add name va0 type veth peer name vb0
in_ns link add name br0 type bridge
in_ns link add name vc0 type veth peer name vd0
ip netns exec "$ns" sysctl -qw net.ipv6.conf.vc0.accept_dad=1
in_ns link set vb0 master br0
in_ns link set vc0 mtu 1400
for link in lo va0 vb0 br0; do in_ns link set "$link" up; done
# Several addresses on one link, a link-local one, none on the bridge port's peer.
in_ns addr add 10.200.0.1/24 dev va0
in_ns addr add 10.200.1.1/16 dev va0
in_ns addr add 169.254.10.20/16 dev vb0
in_ns addr add 10.202.0.1/24 dev br0
in_ns route add default via 10.200.0.254 dev va0 metric 200
in_ns route add default via 10.202.0.254 dev br0 metric 100
# IPv6: global, deprecated and site-local addresses beside the link-local
# one, two default routes; a tentative address on the link that is down.
in_ns addr add 2001:db8:200::1/64 dev va0 nodad
in_ns addr add 2001:db8:201::1/64 dev va0 nodad preferred_lft 0 valid_lft 3600
in_ns addr add fec0:0:0:1::1/64 dev va0 nodad
in_ns addr add 2001:db8:202::1/64 dev vc0
in_ns -6 route add default via fe80::1 dev va0 metric 100
in_ns -6 route add default via 2001:db8:200::fe dev va0 metric 200
mkdir -p "/etc/netns/$ns"
printf 'nameserver 192.0.2.53\nnameserver 2001:db8::53\nnameserver 198.51.100.53\nsearch corp.example\n' \
  >"/etc/netns/$ns/resolv.conf"

end_server
ip netns exec "$ns" cmake "-DEMULATOR=$emulator" "-DPROGRAM=$program" -P "$here/report_matches_ip.cmake"
ip netns exec "$ns" /usr/bin/python3 "$here/report_json_matches_ip.py" "$validator" "$schema" "$emulator" "$program"

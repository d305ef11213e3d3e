#!/usr/bin/env python3
"""Captures the seeds of the netlink_report fuzz target from the kernel.

Builds a network namespace of its own with links, IPv4 addresses, routes and
nexthop objects of each kind that the Linux source reads (veth, macvlan and
bridge links; static, lease-bound, link-local and point-to-point addresses;
a default route by DHCP, a multipath one, one through a nexthop group; a
route of another table), asks for the dumps that the source asks for and
writes the kernel's answers byte for byte, NLMSG_DONE included. The
namespace is removed again. Needs root; no traffic leaves the namespace.

    python3 fuzz/capture_netlink_seeds.py fuzz/corpus/netlink_report
"""
import os
import socket
import struct
import subprocess
import sys

NAMESPACE = "varnholt-fuzz-seeds"

SETUP = """
link add veth0 type veth peer name veth1
link add macvlan0 link veth1 type macvlan
link add br0 type bridge
link set veth0 up
link set veth1 up
link set macvlan0 up
link set br0 up
addr add 192.0.2.2/24 dev veth0
addr add 198.51.100.10/24 dev veth1 valid_lft 3600 preferred_lft 3600
addr add 169.254.7.1/16 dev macvlan0
addr add 203.0.113.5 peer 203.0.113.6/32 dev macvlan0
addr add 10.1.0.1/16 dev br0
route add default via 192.0.2.1 dev veth0 metric 100 proto dhcp
route add default metric 200 nexthop via 198.51.100.1 dev veth1 weight 1 nexthop via 192.0.2.254 dev veth0 weight 2
nexthop add id 1 via 10.1.0.254 dev br0
nexthop add id 2 via 198.51.100.254 dev veth1
nexthop add id 10 group 1/2
route add default nhid 10 metric 300
route add 10.9.0.0/16 nhid 1 proto dhcp
route add default via 192.0.2.1 dev veth0 table 100
"""

RTM_GETLINK, RTM_GETADDR, RTM_GETROUTE, RTM_GETNEXTHOP = 18, 22, 26, 106
NLM_F_REQUEST, NLM_F_DUMP = 0x1, 0x300
NLMSG_DONE, NLMSG_ERROR = 3, 2
IFLA_EXT_MASK, RTEXT_FILTER_SKIP_STATS = 29, 1 << 3
RT_TABLE_MAIN = 254


def dump(sock, kind, body):
    header = struct.pack("=IHHII", 16 + len(body), kind, NLM_F_REQUEST | NLM_F_DUMP, 1, 0)
    sock.send(header + body)
    answer = b""
    while True:
        data = sock.recv(1 << 20)
        answer += data
        at = 0
        while at + 16 <= len(data):
            length, kind_of, _, _, _ = struct.unpack_from("=IHHII", data, at)
            if kind_of == NLMSG_ERROR:
                raise SystemExit("the kernel refused a dump: %d" % struct.unpack_from("=i", data, at + 16)[0])
            if kind_of == NLMSG_DONE:
                return answer
            at += (length + 3) & ~3


def capture(folder):
    """Runs inside the namespace: writes one seed per dump and one of all."""
    sock = socket.socket(socket.AF_NETLINK, socket.SOCK_RAW, socket.NETLINK_ROUTE)
    links = dump(sock, RTM_GETLINK,
                 struct.pack("=BxHiII", socket.AF_UNSPEC, 0, 0, 0, 0) +
                 struct.pack("=HHI", 8, IFLA_EXT_MASK, RTEXT_FILTER_SKIP_STATS))
    addresses = dump(sock, RTM_GETADDR, struct.pack("=BBBBI", socket.AF_INET, 0, 0, 0, 0))
    route_request = struct.pack("=BBBBBBBBI", socket.AF_INET, 0, 0, 0, RT_TABLE_MAIN, 0, 0, 0, 0)
    routes_compat = dump(sock, RTM_GETROUTE, route_request)
    with open("/proc/sys/net/ipv4/nexthop_compat_mode", "w") as mode:
        mode.write("0")
    routes_by_id = dump(sock, RTM_GETROUTE, route_request)
    nexthops = dump(sock, RTM_GETNEXTHOP, struct.pack("=BBBBI", socket.AF_UNSPEC, 0, 0, 0, 0))
    seeds = {
        "links": links,
        "addresses": addresses,
        "routes": routes_compat,
        "routes-by-nexthop-id": routes_by_id + nexthops,
        "all": links + addresses + routes_by_id + nexthops,
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(data)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--inside":
        capture(sys.argv[2])
        return
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    folder = os.path.abspath(sys.argv[1])
    os.makedirs(folder, exist_ok=True)
    subprocess.run(["ip", "netns", "add", NAMESPACE], check=True)
    try:
        subprocess.run(["ip", "-n", NAMESPACE, "-batch", "-"], input=SETUP.strip() + "\n", text=True, check=True)
        subprocess.run(["ip", "netns", "exec", NAMESPACE, sys.executable, os.path.abspath(__file__),
                        "--inside", folder], check=True)
    finally:
        subprocess.run(["ip", "netns", "del", NAMESPACE], check=False)


if __name__ == "__main__":
    main()

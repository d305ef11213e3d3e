// Parsing the kernel's rtnetlink messages into the kernel state: links,
// IPv4 addresses, routes of the main table and nexthop objects, and IPv6
// addresses and default routes. Each message
// is read where it lies in the receive buffer, taking only the attributes
// the report shows: a general netlink library would copy every message, and
// its route object caches decode every attribute of every link.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "sources/linux/kernel/netlink.h"

struct nlmsghdr;

namespace varnholt {

// A route that names its next hops by nexthop object id only, as the kernel
// reports them when net.ipv4.nexthop_compat_mode is off.
struct NexthopRoute {
    std::uint32_t id = 0;
    std::uint32_t metric = 0;
    bool isDefault = false;
    bool byDhcp = false;
};

// A nexthop object: one next hop, or a group of other objects.
struct NexthopObject {
    std::uint32_t outputIndex = 0;
    std::uint32_t gateway = 0;
    bool hasGateway = false;
    std::vector<std::uint32_t> group;
    std::array<std::uint8_t, 16> gateway6{};  // of an IPv6 next hop
    bool hasGateway6 = false;
};

// The nexthop objects of a dump by id.
using NexthopObjects = std::unordered_map<std::uint32_t, NexthopObject>;

// What the dumps fill: the state, and what the route dump left to resolve.
struct DumpTarget {
    KernelState& state;
    std::vector<NexthopRoute> nexthopRoutes;
    NexthopObjects nexthops;
};

// Each parser takes the messages of its own type and skips all others.
// ParseNexthop keeps objects of either family, for the IPv4 and the IPv6
// dumps alike.
void ParseNexthop(const nlmsghdr& header, NexthopObjects& nexthops);
void ParseLink(const nlmsghdr& header, DumpTarget& target);
void ParseAddress(const nlmsghdr& header, DumpTarget& target);
void ParseRoute(const nlmsghdr& header, DumpTarget& target);

// What the IPv6 dumps fill: the state, and the default routes that name
// their next hops by nexthop object id only, with their metrics.
struct Ipv6DumpTarget {
    KernelIpv6State& state;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> nexthopRoutes;  // (id, metric)
    NexthopObjects nexthops;
};

// The IPv6 parsers: addresses and the main table's default routes of
// AF_INET6; every other message is skipped.
void ParseAddress6(const nlmsghdr& header, Ipv6DumpTarget& target);
void ParseRoute6(const nlmsghdr& header, Ipv6DumpTarget& target);

// Turns the default routes that name nexthop objects into gateways.
void ResolveNexthop6Routes(Ipv6DumpTarget& target);

// Turns the routes that name nexthop objects into gateways and DHCP links,
// once both dumps are read.
void ResolveNexthopRoutes(DumpTarget& target);

}  // namespace varnholt

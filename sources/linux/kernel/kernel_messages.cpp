#include "kernel_messages.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/nexthop.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "netlink_walk.h"

namespace varnholt {
namespace {

// The fixed part of a message of type `type` in `body`, and calls `found`
// for each of its attributes. False when the message is another type or too
// short for its fixed part.
template <typename Body, typename Found>
bool ReadMessage(const nlmsghdr& header, std::uint16_t type, Body& body, Found found) {
    if (header.nlmsg_type != type || header.nlmsg_len < NLMSG_LENGTH(sizeof(Body))) return false;
    const auto* data = static_cast<const unsigned char*>(NLMSG_DATA(&header));
    std::memcpy(&body, data, sizeof body);
    const std::size_t fixed = NLMSG_ALIGN(sizeof(Body));
    const std::size_t payload = header.nlmsg_len - NLMSG_HDRLEN;
    if (payload > fixed) ForEachAttribute(data + fixed, payload - fixed, found);
    return true;
}

// An attribute's payload as text, up to its NUL where it has one.
std::string_view StringAttribute(const Attribute& attribute) {
    const auto* text = reinterpret_cast<const char*>(attribute.data);
    const void* nul = std::memchr(text, '\0', attribute.length);
    return std::string_view(text, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : attribute.length);
}

// The first bytes of an attribute's payload as a `Value` (a u32, an address,
// a struct of the kernel's); false, `value` left as it is, where the payload
// is too short for one.
template <typename Value>
bool ReadValue(const Attribute& attribute, Value& value) {
    if (attribute.length < sizeof value) return false;
    std::memcpy(&value, attribute.data, sizeof value);
    return true;
}

// What a main-table route says through one of its next hops, the link
// `index` (0: none): a DHCP link where the route came from DHCP, and a
// gateway where the route is a default route and the hop has one.
void AddNextHop(KernelState& state, bool isDefault, bool byDhcp, std::uint32_t metric, std::uint32_t index,
                bool hasGateway, std::uint32_t gateway) {
    if (index == 0) return;
    if (byDhcp) state.dhcpRouteLinks.push_back(index);
    if (isDefault && hasGateway) state.gateways.push_back(KernelGateway{index, gateway, metric});
}

}  // namespace

void ParseLink(const nlmsghdr& header, DumpTarget& target) {
    ifinfomsg info;
    KernelLink link;
    KernelLinkState linkState;  // what only the JSON report shows
    const bool isLink = ReadMessage(header, RTM_NEWLINK, info, [&](const Attribute& attribute) {
        switch (attribute.type) {
        case IFLA_IFNAME:
            link.SetName(StringAttribute(attribute));
            break;
        case IFLA_ADDRESS:
            if (attribute.length == 0) break;
            link.addressLength = static_cast<std::uint8_t>(std::min<std::size_t>(attribute.length, UINT8_MAX));
            std::memcpy(link.address.data(), attribute.data, std::min(attribute.length, link.address.size()));
            break;
        case IFLA_PARENT_DEV_NAME:
            link.hasDevice = true;
            break;
        case IFLA_MTU:
            ReadValue(attribute, linkState.mtu);
            break;
        case IFLA_OPERSTATE:
            ReadValue(attribute, linkState.operState);
            break;
        case IFLA_LINKINFO:
            ForEachAttribute(attribute.data, attribute.length, [&](const Attribute& inner) {
                if (inner.type == IFLA_INFO_KIND) link.kind = target.state.KindNumber(StringAttribute(inner));
            });
            break;
        default:
            break;
        }
    });
    if (!isLink || info.ifi_type == ARPHRD_LOOPBACK || (info.ifi_flags & IFF_LOOPBACK) != 0) return;
    link.index = static_cast<std::uint32_t>(info.ifi_index);
    link.arpType = info.ifi_type;
    linkState.index = link.index;
    linkState.up = (info.ifi_flags & IFF_UP) != 0;
    target.state.links.push_back(std::move(link));
    target.state.linkStates.push_back(linkState);
}

void ParseAddress(const nlmsghdr& header, DumpTarget& target) {
    ifaddrmsg info;
    KernelAddress address;
    bool haveLocal = false, haveAddress = false;
    std::uint32_t local = 0, peer = 0;
    const bool isAddress = ReadMessage(header, RTM_NEWADDR, info, [&](const Attribute& attribute) {
        switch (attribute.type) {
        case IFA_LOCAL:
            haveLocal = ReadValue(attribute, local);
            break;
        case IFA_ADDRESS:
            haveAddress = ReadValue(attribute, peer);
            break;
        case IFA_CACHEINFO:
            if (ifa_cacheinfo cache; ReadValue(attribute, cache)) {
                address.validSeconds = cache.ifa_valid;
                address.preferredSeconds = cache.ifa_prefered;
                address.finiteLifetime = cache.ifa_valid != KernelAddress::kForever;
            }
            break;
        default:
            break;
        }
    });
    if (!isAddress || info.ifa_family != AF_INET) return;
    // IFA_LOCAL is the interface's own address; IFA_ADDRESS is the peer's on
    // point-to-point links and the same address elsewhere.
    if (!haveLocal && !haveAddress) return;
    address.index = info.ifa_index;
    address.prefixLength = static_cast<std::uint8_t>(std::min<unsigned>(info.ifa_prefixlen, 32));
    address.address = haveLocal ? local : peer;
    address.peer = haveAddress ? peer : address.address;
    target.state.addresses.push_back(address);
}

namespace {

// What a route message of the main table says of its next hops, either
// family.
struct MainRoute {
    rtmsg info{};
    std::uint32_t outputIndex = 0, metric = 0, nexthopId = 0;
    Attribute gateway, multipath;

    // Names its nexthop object only (net.ipv4.nexthop_compat_mode off).
    bool ByObjectOnly() const { return nexthopId != 0 && outputIndex == 0 && multipath.data == nullptr; }
};

// Reads a route message of `family` in the main table; false for any other
// message.
bool ReadMainRoute(const nlmsghdr& header, unsigned char family, MainRoute& route) {
    std::uint32_t table = 0;
    bool haveTable = false;
    const bool isRoute = ReadMessage(header, RTM_NEWROUTE, route.info, [&](const Attribute& attribute) {
        switch (attribute.type) {
        case RTA_TABLE: haveTable = ReadValue(attribute, table); break;
        case RTA_OIF: ReadValue(attribute, route.outputIndex); break;
        case RTA_GATEWAY: route.gateway = attribute; break;
        case RTA_PRIORITY: ReadValue(attribute, route.metric); break;
        case RTA_MULTIPATH: route.multipath = attribute; break;
        case RTA_NH_ID: ReadValue(attribute, route.nexthopId); break;
        default: break;
        }
    });
    if (!isRoute || route.info.rtm_family != family) return false;
    return (haveTable ? table : route.info.rtm_table) == RT_TABLE_MAIN;
}

// Calls `nextHop(index, gateway)` for the route's one next hop or, of a
// multipath route (RTA_MULTIPATH: a run of rtnexthop records, each followed
// by its own attributes), for each hop; `gateway` is the hop's RTA_GATEWAY,
// empty where it has none.
template <typename NextHop>
void ForEachNextHop(const MainRoute& route, NextHop nextHop) {
    if (route.multipath.data == nullptr) {
        nextHop(route.outputIndex, route.gateway);
        return;
    }
    ForEachNexthop(route.multipath.data, route.multipath.length, [&](const rtnexthop& hop, const Attribute& attributes) {
        Attribute hopGateway;
        ForEachAttribute(attributes.data, attributes.length, [&](const Attribute& attribute) {
            if (attribute.type == RTA_GATEWAY) hopGateway = attribute;
        });
        nextHop(static_cast<std::uint32_t>(hop.rtnh_ifindex), hopGateway);
    });
}

}  // namespace

void ParseRoute(const nlmsghdr& header, DumpTarget& target) {
    MainRoute route;
    if (!ReadMainRoute(header, AF_INET, route)) return;
    const bool isDefault = route.info.rtm_dst_len == 0 && route.info.rtm_type == RTN_UNICAST;
    const bool byDhcp = route.info.rtm_protocol == RTPROT_DHCP;
    if (route.ByObjectOnly()) {
        if (isDefault || byDhcp) {
            target.nexthopRoutes.push_back(NexthopRoute{route.nexthopId, route.metric, isDefault, byDhcp});
        }
        return;
    }
    ForEachNextHop(route, [&](std::uint32_t index, const Attribute& gateway) {
        std::uint32_t address = 0;
        const bool hasGateway = ReadValue(gateway, address);
        AddNextHop(target.state, isDefault, byDhcp, route.metric, index, hasGateway, address);
    });
}

namespace {

// A nexthop object and its id; false for another message.
bool ReadNexthopObject(const nlmsghdr& header, std::uint32_t& id, NexthopObject& object) {
    nhmsg info;
    Attribute gateway;
    const bool isNexthop = ReadMessage(header, RTM_NEWNEXTHOP, info, [&](const Attribute& attribute) {
        switch (attribute.type) {
        case NHA_ID: ReadValue(attribute, id); break;
        case NHA_OIF: ReadValue(attribute, object.outputIndex); break;
        case NHA_GATEWAY: gateway = attribute; break;
        case NHA_GROUP: {
            const std::size_t count = attribute.length / sizeof(nexthop_grp);
            for (std::size_t i = 0; i < count; ++i) {
                nexthop_grp member;
                std::memcpy(&member, attribute.data + i * sizeof member, sizeof member);
                object.group.push_back(member.id);
            }
            break;
        }
        default: break;
        }
    });
    if (!isNexthop) return false;
    if (info.nh_family == AF_INET) object.hasGateway = ReadValue(gateway, object.gateway);
    if (info.nh_family == AF_INET6) object.hasGateway6 = ReadValue(gateway, object.gateway6);
    return true;
}

// The single next hops of object `id`: itself, or the members of its group
// (groups do not nest).
std::vector<const NexthopObject*> HopsOf(const NexthopObjects& nexthops, std::uint32_t id) {
    std::vector<const NexthopObject*> hops;
    const auto found = nexthops.find(id);
    if (found == nexthops.end()) return hops;
    if (found->second.group.empty()) hops.push_back(&found->second);
    for (std::uint32_t member : found->second.group) {
        if (auto hop = nexthops.find(member); hop != nexthops.end()) hops.push_back(&hop->second);
    }
    return hops;
}

}  // namespace

void ParseNexthop(const nlmsghdr& header, NexthopObjects& nexthops) {
    std::uint32_t id = 0;
    NexthopObject object;
    if (ReadNexthopObject(header, id, object) && id != 0) nexthops[id] = std::move(object);
}

void ResolveNexthopRoutes(DumpTarget& target) {
    for (const NexthopRoute& route : target.nexthopRoutes) {
        for (const NexthopObject* hop : HopsOf(target.nexthops, route.id)) {
            AddNextHop(target.state, route.isDefault, route.byDhcp, route.metric, hop->outputIndex, hop->hasGateway,
                       hop->gateway);
        }
    }
}

void ParseAddress6(const nlmsghdr& header, Ipv6DumpTarget& target) {
    ifaddrmsg info;
    KernelAddress6 address;
    Attribute local, peer;
    bool haveFlags = false;
    const bool isAddress = ReadMessage(header, RTM_NEWADDR, info, [&](const Attribute& attribute) {
        switch (attribute.type) {
        case IFA_LOCAL: local = attribute; break;
        case IFA_ADDRESS: peer = attribute; break;
        // ifa_flags holds the first eight flags only; IFA_FLAGS all of them.
        case IFA_FLAGS: haveFlags = ReadValue(attribute, address.flags); break;
        case IFA_CACHEINFO:
            if (ifa_cacheinfo cache; ReadValue(attribute, cache)) {
                address.preferredLifetime = cache.ifa_prefered;
                address.validLifetime = cache.ifa_valid;
            }
            break;
        default: break;
        }
    });
    if (!isAddress || info.ifa_family != AF_INET6) return;
    // As for IPv4: IFA_LOCAL, where there is one, is the link's own address.
    if (!ReadValue(local, address.address) && !ReadValue(peer, address.address)) return;
    address.index = info.ifa_index;
    address.prefixLength = static_cast<std::uint8_t>(std::min<unsigned>(info.ifa_prefixlen, 128));
    address.scope = info.ifa_scope;
    if (!haveFlags) address.flags = info.ifa_flags;
    target.state.addresses.push_back(address);
}

void ParseRoute6(const nlmsghdr& header, Ipv6DumpTarget& target) {
    MainRoute route;
    if (!ReadMainRoute(header, AF_INET6, route)) return;
    if (route.info.rtm_dst_len != 0 || route.info.rtm_type != RTN_UNICAST) return;
    if (route.ByObjectOnly()) {
        target.nexthopRoutes.emplace_back(route.nexthopId, route.metric);
        return;
    }
    ForEachNextHop(route, [&](std::uint32_t index, const Attribute& gateway) {
        KernelGateway6 entry{index, {}, route.metric};
        if (index == 0 || !ReadValue(gateway, entry.gateway)) return;
        target.state.gateways.push_back(entry);
    });
}

void ResolveNexthop6Routes(Ipv6DumpTarget& target) {
    for (const auto& [id, metric] : target.nexthopRoutes) {
        for (const NexthopObject* hop : HopsOf(target.nexthops, id)) {
            if (hop->outputIndex != 0 && hop->hasGateway6) {
                target.state.gateways.push_back(KernelGateway6{hop->outputIndex, hop->gateway6, metric});
            }
        }
    }
}

}  // namespace varnholt

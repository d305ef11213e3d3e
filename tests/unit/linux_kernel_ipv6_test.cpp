// The rtnetlink parsers of what only the JSON report shows, on messages
// that the test writes: a link's MTU and operational state, IPv6 addresses
// with their flags, scope and lifetimes, and IPv6 default routes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/nexthop.h>
#include <linux/rtnetlink.h>
#include <net/if_arp.h>

#include <array>
#include <string>
#include <vector>

#include "netlink_writer.h"
#include "sources/linux/kernel/netlink.h"

namespace varnholt {
namespace {

using namespace netlink_writer;

std::array<std::uint8_t, 16> Ip6(const char* text) {
    std::array<std::uint8_t, 16> address{};
    inet_pton(AF_INET6, text, address.data());
    return address;
}
Bytes Ip6Attribute(std::uint16_t type, const char* text) {
    const auto address = Ip6(text);
    return Attribute(type, address.data(), address.size());
}
std::string Ip6Text(const std::array<std::uint8_t, 16>& address) {
    char text[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, address.data(), text, sizeof text);
    return text;
}

ifaddrmsg AddressBody(unsigned char family, std::uint32_t index, unsigned char prefix, unsigned char scope,
                      unsigned char flags) {
    ifaddrmsg body{};
    body.ifa_family = family;
    body.ifa_index = index;
    body.ifa_prefixlen = prefix;
    body.ifa_scope = scope;
    body.ifa_flags = flags;
    return body;
}

Bytes Lifetimes(std::uint32_t preferred, std::uint32_t valid) {
    ifa_cacheinfo cache{};
    cache.ifa_prefered = preferred;
    cache.ifa_valid = valid;
    return Attribute(IFA_CACHEINFO, &cache, sizeof cache);
}

rtmsg Route6Body(unsigned char table, unsigned char destinationLength = 0, unsigned char type = RTN_UNICAST) {
    rtmsg body{};
    body.rtm_family = AF_INET6;
    body.rtm_table = table;
    body.rtm_dst_len = destinationLength;
    body.rtm_protocol = RTPROT_RA;
    body.rtm_type = type;
    return body;
}

// Each link's MTU, state and IFF_UP land beside it, in the same order;
// loopback is left out of both lists.
TEST(LinuxKernelIpv6, LinkStatesFollowTheLinks) {
    Bytes messages;
    ifinfomsg loopback{};
    loopback.ifi_index = 1;
    loopback.ifi_type = ARPHRD_LOOPBACK;
    const std::uint8_t up = IF_OPER_UP, lowerDown = IF_OPER_LOWERLAYERDOWN;
    Message(messages, RTM_NEWLINK, loopback,
            {Text(IFLA_IFNAME, "lo"), U32(IFLA_MTU, 65536), Attribute(IFLA_OPERSTATE, &up, 1)});
    ifinfomsg link{};
    link.ifi_type = ARPHRD_ETHER;
    link.ifi_index = 4;
    link.ifi_flags = IFF_UP;
    Message(messages, RTM_NEWLINK, link,
            {Text(IFLA_IFNAME, "br0"), U32(IFLA_MTU, 9000), Attribute(IFLA_OPERSTATE, &up, 1)});
    link.ifi_index = 7;
    link.ifi_flags = IFF_UP | IFF_BROADCAST;
    Message(messages, RTM_NEWLINK, link,
            {Attribute(IFLA_OPERSTATE, &lowerDown, 1), Text(IFLA_IFNAME, "mv0"), U32(IFLA_MTU, 1280)});
    link.ifi_index = 9;  // neither attribute: MTU 0, state unknown; not up
    link.ifi_flags = IFF_BROADCAST;
    Message(messages, RTM_NEWLINK, link, {Text(IFLA_IFNAME, "odd0")});

    KernelState state;
    ParseKernelMessages(messages, state);
    ASSERT_EQ(state.links.size(), 3u);
    ASSERT_EQ(state.linkStates.size(), 3u);
    const std::vector<std::vector<std::uint32_t>> expected = {
        {4, 9000, IF_OPER_UP, 1}, {7, 1280, IF_OPER_LOWERLAYERDOWN, 1}, {9, 0, IF_OPER_UNKNOWN, 0}};
    std::vector<std::vector<std::uint32_t>> states;
    for (const KernelLinkState& s : state.linkStates) states.push_back({s.index, s.mtu, s.operState, s.up});
    EXPECT_EQ(states, expected);
}

TEST(LinuxKernelIpv6, AddressesWithTheirScopeFlagsAndLifetimes) {
    Bytes messages;
    // IFA_FLAGS carries flags that the byte of ifaddrmsg has no room for
    // and overrides it.
    Message(messages, RTM_NEWADDR, AddressBody(AF_INET6, 2, 64, RT_SCOPE_UNIVERSE, IFA_F_PERMANENT),
            {Ip6Attribute(IFA_ADDRESS, "2001:db8::1"), Lifetimes(0, 7200),
             U32(IFA_FLAGS, IFA_F_DEPRECATED | IFA_F_NOPREFIXROUTE)});
    // Without IFA_FLAGS the byte stands; without IFA_CACHEINFO the lifetimes
    // are infinite.
    Message(messages, RTM_NEWADDR,
            AddressBody(AF_INET6, 2, 64, RT_SCOPE_LINK, IFA_F_TENTATIVE | IFA_F_PERMANENT),
            {Ip6Attribute(IFA_ADDRESS, "fe80::1")});
    // A point-to-point address: IFA_LOCAL is the link's own, IFA_ADDRESS
    // the peer's.
    Message(messages, RTM_NEWADDR, AddressBody(AF_INET6, 3, 128, RT_SCOPE_SITE, 0),
            {Ip6Attribute(IFA_ADDRESS, "fec0::2"), Ip6Attribute(IFA_LOCAL, "fec0::1"),
             U32(IFA_FLAGS, IFA_F_TENTATIVE | IFA_F_DADFAILED), Lifetimes(100, 200)});
    // An IPv4 address, one whose address is cut short and one with a
    // prefix length beyond 128 (taken as 128).
    Message(messages, RTM_NEWADDR, AddressBody(AF_INET, 2, 24, RT_SCOPE_UNIVERSE, 0),
            {U32(IFA_ADDRESS, Ip("192.0.2.1"))});
    Message(messages, RTM_NEWADDR, AddressBody(AF_INET6, 2, 64, RT_SCOPE_UNIVERSE, 0),
            {U32(IFA_ADDRESS, Ip("192.0.2.1"))});
    Message(messages, RTM_NEWADDR, AddressBody(AF_INET6, 5, 200, RT_SCOPE_HOST, 0),
            {Ip6Attribute(IFA_ADDRESS, "2001:db8::5")});

    KernelIpv6State state;
    ParseKernelIpv6Messages(messages, state);
    struct Expected {
        std::uint32_t index;
        const char* address;
        unsigned prefix, scope;
        std::uint32_t flags, preferred, valid;
    };
    const std::uint32_t forever = KernelAddress6::kInfinite;
    const Expected expected[] = {
        {2, "2001:db8::1", 64, RT_SCOPE_UNIVERSE, IFA_F_DEPRECATED | IFA_F_NOPREFIXROUTE, 0, 7200},
        {2, "fe80::1", 64, RT_SCOPE_LINK, IFA_F_TENTATIVE | IFA_F_PERMANENT, forever, forever},
        {3, "fec0::1", 128, RT_SCOPE_SITE, IFA_F_TENTATIVE | IFA_F_DADFAILED, 100, 200},
        {5, "2001:db8::5", 128, RT_SCOPE_HOST, 0, forever, forever},
    };
    ASSERT_EQ(state.addresses.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const KernelAddress6& address = state.addresses[i];
        SCOPED_TRACE(expected[i].address);
        EXPECT_EQ(address.index, expected[i].index);
        EXPECT_EQ(Ip6Text(address.address), expected[i].address);
        EXPECT_EQ(address.prefixLength, expected[i].prefix);
        EXPECT_EQ(address.scope, expected[i].scope);
        EXPECT_EQ(address.flags, expected[i].flags);
        EXPECT_EQ(address.preferredLifetime, expected[i].preferred);
        EXPECT_EQ(address.validLifetime, expected[i].valid);
    }
    EXPECT_TRUE(state.gateways.empty());
}

// Default routes of the main table through a gateway, each hop of a
// multipath one; no other route.
TEST(LinuxKernelIpv6, DefaultRoutesOfTheMainTable) {
    Bytes messages;
    Message(messages, RTM_NEWROUTE, Route6Body(RT_TABLE_MAIN),
            {Ip6Attribute(RTA_GATEWAY, "fe80::1"), U32(RTA_OIF, 2), U32(RTA_PRIORITY, 1024)});
    Message(messages, RTM_NEWROUTE, Route6Body(RT_TABLE_MAIN),
            {U32(RTA_PRIORITY, 50), Multipath({{3, Ip6Attribute(RTA_GATEWAY, "fe80::3")},
                                               {4, Ip6Attribute(RTA_GATEWAY, "2001:db8::4")}})});
    // RTA_TABLE overrides the byte, which holds table numbers up to 255.
    Message(messages, RTM_NEWROUTE, Route6Body(RT_TABLE_UNSPEC),
            {U32(RTA_TABLE, RT_TABLE_MAIN), Ip6Attribute(RTA_GATEWAY, "fe80::5"), U32(RTA_OIF, 5)});
    // Not default routes: another table, a prefix, an unreachable default,
    // one without a gateway, an IPv4 default route.
    Message(messages, RTM_NEWROUTE, Route6Body(RT_TABLE_MAIN),
            {U32(RTA_TABLE, 1000), Ip6Attribute(RTA_GATEWAY, "fe80::9"), U32(RTA_OIF, 2)});
    Message(messages, RTM_NEWROUTE, Route6Body(RT_TABLE_MAIN, 64),
            {Ip6Attribute(RTA_DST, "2001:db8:1::"), Ip6Attribute(RTA_GATEWAY, "fe80::9"), U32(RTA_OIF, 2)});
    Message(messages, RTM_NEWROUTE, Route6Body(RT_TABLE_MAIN, 0, RTN_UNREACHABLE),
            {Ip6Attribute(RTA_GATEWAY, "fe80::9"), U32(RTA_OIF, 2)});
    Message(messages, RTM_NEWROUTE, Route6Body(RT_TABLE_MAIN), {U32(RTA_OIF, 2)});
    rtmsg ipv4 = Route6Body(RT_TABLE_MAIN);
    ipv4.rtm_family = AF_INET;
    Message(messages, RTM_NEWROUTE, ipv4, {U32(RTA_GATEWAY, Ip("192.0.2.1")), U32(RTA_OIF, 2)});

    KernelIpv6State state;
    ParseKernelIpv6Messages(messages, state);
    std::vector<std::string> gateways;
    for (const KernelGateway6& g : state.gateways) {
        gateways.push_back(std::to_string(g.index) + " " + Ip6Text(g.gateway) + " " + std::to_string(g.metric));
    }
    EXPECT_EQ(gateways, (std::vector<std::string>{"2 fe80::1 1024", "3 fe80::3 50", "4 2001:db8::4 50",
                                                  "5 fe80::5 0"}));
    EXPECT_TRUE(state.addresses.empty());
}

// With net.ipv4.nexthop_compat_mode off a route names its nexthop object
// only: its gateways come from the objects, a group's from its members, of
// IPv6 next hops only.
TEST(LinuxKernelIpv6, DefaultRoutesByNexthopObject) {
    Bytes messages;
    Message(messages, RTM_NEWROUTE, Route6Body(RT_TABLE_MAIN), {U32(RTA_NH_ID, 10), U32(RTA_PRIORITY, 20)});
    Message(messages, RTM_NEWROUTE, Route6Body(RT_TABLE_MAIN), {U32(RTA_NH_ID, 3), U32(RTA_PRIORITY, 30)});
    // A route to a network by object is no default route.
    Message(messages, RTM_NEWROUTE, Route6Body(RT_TABLE_MAIN, 48), {U32(RTA_NH_ID, 1)});
    for (const Bytes& object :
         {Nexthop(1, {U32(NHA_OIF, 2), Ip6Attribute(NHA_GATEWAY, "fe80::1")}, AF_INET6),
          Nexthop(2, {U32(NHA_OIF, 3), Ip6Attribute(NHA_GATEWAY, "fe80::2")}, AF_INET6),
          Nexthop(3, {U32(NHA_OIF, 4), U32(NHA_GATEWAY, Ip("192.0.2.1"))}),
          Nexthop(10, {NexthopGroup({1, 2, 99})}, AF_UNSPEC)}) {
        messages.insert(messages.end(), object.begin(), object.end());
    }

    KernelIpv6State state;
    ParseKernelIpv6Messages(messages, state);
    std::vector<std::string> gateways;
    for (const KernelGateway6& g : state.gateways) {
        gateways.push_back(std::to_string(g.index) + " " + Ip6Text(g.gateway) + " " + std::to_string(g.metric));
    }
    EXPECT_EQ(gateways, (std::vector<std::string>{"2 fe80::1 20", "3 fe80::2 20"}));
}

}  // namespace
}  // namespace varnholt

// The rtnetlink parsers on messages that the test writes: what they take from
// links, addresses, routes and nexthop objects, and where they stop.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/if_link.h>
#include <linux/nexthop.h>
#include <linux/rtnetlink.h>
#include <net/if_arp.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "netlink_writer.h"
#include "sources/linux/kernel/netlink.h"

namespace varnholt {
namespace {

using namespace netlink_writer;

// Everything but the index and the ARP hardware type stays zero. The type matters to the tests: a
// link of type ARPHRD_LOOPBACK is expected to be left out, one of type ARPHRD_ETHER to be kept.
ifinfomsg LinkBody(int index, unsigned short arpType) {
    ifinfomsg body{};
    body.ifi_index = index;
    body.ifi_type = arpType;
    return body;
}

// The destination length stays 0, which makes this a default route until a caller sets
// rtm_dst_len. The protocol defaults to RTPROT_BOOT, so a route counts as DHCP's only where the
// test passes RTPROT_DHCP.
rtmsg RouteBody(unsigned char table, unsigned char protocol = RTPROT_BOOT) {
    rtmsg body{};
    body.rtm_family = AF_INET;
    body.rtm_table = table;
    body.rtm_protocol = protocol;
    body.rtm_type = RTN_UNICAST;
    return body;
}

// All messages go into one buffer that is parsed once. Those that must be ignored stand between
// those that must be kept, so the exact sizes and lists checked at the end also prove what was
// left out.
TEST(LinuxNetlink, ParsesEveryDumpFromOneRunOfMessages) {
    Bytes messages;
    const std::uint8_t mac[6] = {0x02, 0, 0, 0, 0, 0x02};
    Message(messages, RTM_NEWLINK, LinkBody(1, ARPHRD_LOOPBACK), {Text(IFLA_IFNAME, "lo")});
    Message(messages, RTM_NEWLINK, LinkBody(2, ARPHRD_ETHER),
            {Text(IFLA_IFNAME, "veth0"), Attribute(IFLA_ADDRESS, mac, sizeof mac),
             Nested(IFLA_LINKINFO, Text(IFLA_INFO_KIND, "veth"))});

    // The /24 address on link 2 has 3600 seconds left, which is why finiteLifetime is expected to
    // be true below.
    ifaddrmsg address{};
    address.ifa_family = AF_INET;
    address.ifa_prefixlen = 24;
    address.ifa_index = 2;
    ifa_cacheinfo lease{};
    lease.ifa_valid = 3600;
    Message(messages, RTM_NEWADDR, address,
            {U32(IFA_ADDRESS, Ip("192.0.2.10")), U32(IFA_LOCAL, Ip("192.0.2.10")),
             Attribute(IFA_CACHEINFO, &lease, sizeof lease)});
    address.ifa_family = AF_INET6;
    Message(messages, RTM_NEWADDR, address, {U32(IFA_LOCAL, Ip("192.0.2.99"))});

    Message(messages, RTM_NEWROUTE, RouteBody(RT_TABLE_MAIN, RTPROT_DHCP),
            {U32(RTA_GATEWAY, Ip("192.0.2.1")), U32(RTA_OIF, 2), U32(RTA_PRIORITY, 100)});
    Message(messages, RTM_NEWROUTE, RouteBody(100), {U32(RTA_GATEWAY, Ip("192.0.2.9")), U32(RTA_OIF, 2)});
    // A route to one network through a router of the link is no default
    // route: that router is no gateway.
    rtmsg toNetwork = RouteBody(RT_TABLE_MAIN);
    toNetwork.rtm_dst_len = 24;
    Message(messages, RTM_NEWROUTE, toNetwork,
            {U32(RTA_DST, Ip("198.51.100.0")), U32(RTA_GATEWAY, Ip("192.0.2.250")), U32(RTA_OIF, 2)});
    // One route with two next hops gives two gateways, each with the link of its own hop. The
    // priority belongs to the route, so both get metric 200.
    Message(messages, RTM_NEWROUTE, RouteBody(RT_TABLE_MAIN),
            {U32(RTA_PRIORITY, 200), Multipath({{2, U32(RTA_GATEWAY, Ip("192.0.2.254"))},
                                                {3, U32(RTA_GATEWAY, Ip("198.51.100.1"))}})});
    // A route by nexthop id before the objects it names, as the dumps come.
    Message(messages, RTM_NEWROUTE, RouteBody(RT_TABLE_MAIN), {U32(RTA_NH_ID, 10), U32(RTA_PRIORITY, 300)});
    for (const Bytes& object :
         {Nexthop(1, {U32(NHA_OIF, 3), U32(NHA_GATEWAY, Ip("198.51.100.2"))}),
          Nexthop(2, {U32(NHA_OIF, 2), U32(NHA_GATEWAY, Ip("192.0.2.3"))}),
          Nexthop(10, {NexthopGroup({1, 2})})}) {
        messages.insert(messages.end(), object.begin(), object.end());
    }
    Message(messages, NLMSG_DONE, 0);

    KernelState state;
    ParseKernelMessages(messages, state);
    // This has to be an ASSERT: the lines below index the first element, which would be undefined
    // behaviour on an empty vector.
    ASSERT_EQ(state.links.size(), 1u);
    EXPECT_EQ(state.links[0].index, 2u);
    EXPECT_EQ(state.links[0].Name(), "veth0");
    EXPECT_EQ(state.KindOf(state.links[0]), "veth");
    EXPECT_EQ(state.links[0].addressLength, 6u);
    EXPECT_EQ(state.links[0].address[5], 0x02);
    ASSERT_EQ(state.addresses.size(), 1u);
    EXPECT_EQ(state.addresses[0].address, Ip("192.0.2.10"));
    EXPECT_EQ(state.addresses[0].prefixLength, 24u);
    EXPECT_EQ(state.addresses[0].peer, Ip("192.0.2.10"));
    EXPECT_TRUE(state.addresses[0].finiteLifetime);
    // Each row is link index, gateway and metric. The comparison is of whole vectors, so the order
    // counts too: the DHCP route, the two multipath hops, then the two nexthops of the group.
    const std::vector<std::vector<std::uint32_t>> expected = {
        {2, Ip("192.0.2.1"), 100}, {2, Ip("192.0.2.254"), 200}, {3, Ip("198.51.100.1"), 200},
        {3, Ip("198.51.100.2"), 300}, {2, Ip("192.0.2.3"), 300}};
    std::vector<std::vector<std::uint32_t>> gateways;
    for (const KernelGateway& g : state.gateways) gateways.push_back({g.index, g.gateway, g.metric});
    EXPECT_EQ(gateways, expected);
    // Link 2 also has routes of protocol RTPROT_BOOT, and link 3 has only such routes. The single
    // entry therefore comes from the one RTPROT_DHCP route.
    EXPECT_EQ(state.dhcpRouteLinks, std::vector<std::uint32_t>{2});
}

// The lifetimes of each address as the kernel counts them down: the seconds
// left, or forever (also where a message has no IFA_CACHEINFO, or one cut
// short).
TEST(LinuxNetlink, TakesEachAddressesLifetimesLeft) {
    struct Case {
        const char* what;
        Bytes cacheInfo;  // the attribute, or none
        std::uint32_t valid, preferred;
        bool finite;
    };
    // Takes valid before preferred, as the case table lists them. The struct declares them the
    // other way round, so the fields are set by name.
    const auto cache = [](std::uint32_t valid, std::uint32_t preferred) {
        ifa_cacheinfo info{};
        info.ifa_valid = valid;
        info.ifa_prefered = preferred;
        return Attribute(IFA_CACHEINFO, &info, sizeof info);
    };
    constexpr std::uint32_t kForever = KernelAddress::kForever;
    // Whether a lifetime is finite follows the valid time alone: 60 seconds valid with preferred
    // forever is finite, while forever valid is not.
    const std::vector<Case> cases = {
        {"a lease's address", cache(3600, 1800), 3600, 1800, true},
        {"deprecated, still valid", cache(90, 0), 90, 0, true},
        {"a static address", cache(kForever, kForever), kForever, kForever, false},
        {"valid for a while, preferred forever (as the kernel never makes it)", cache(60, kForever), 60, kForever,
         true},
        {"no cache information", {}, kForever, kForever, false},
        {"cache information cut short", [] {
             // Four bytes where ifa_cacheinfo has sixteen. The 60 would lie where the struct keeps
             // its preferred time, so the expected forever in both fields shows that no part of a
             // short attribute is used.
             const std::uint32_t valid = 60;
             return Attribute(IFA_CACHEINFO, &valid, sizeof valid);
         }(),
         kForever, kForever, false},
    };
    for (const Case& c : cases) {
        ifaddrmsg address{};
        address.ifa_family = AF_INET;
        address.ifa_prefixlen = 24;
        address.ifa_index = 2;
        std::vector<Bytes> attributes = {U32(IFA_LOCAL, Ip("192.0.2.10"))};
        // An empty entry stands for no attribute at all, so it is not added to the message.
        if (!c.cacheInfo.empty()) attributes.push_back(c.cacheInfo);
        Bytes messages;
        Message(messages, RTM_NEWADDR, address, attributes);
        KernelState state;
        ParseKernelMessages(messages, state);
        ASSERT_EQ(state.addresses.size(), 1u) << c.what;
        EXPECT_EQ(state.addresses[0].validSeconds, c.valid) << c.what;
        EXPECT_EQ(state.addresses[0].preferredSeconds, c.preferred) << c.what;
        EXPECT_EQ(state.addresses[0].finiteLifetime, c.finite) << c.what;
    }
}

// A link holds at most the 15 bytes of name that Linux allows and an
// address length that fits a byte: longer attributes are cut, not overrun.
TEST(LinuxNetlink, ANameOrAddressLongerThanALinkHoldsIsCut) {
    Bytes messages;
    // 300 does not fit the byte that holds the length. The expected 255 shows that the length is
    // capped, where plain truncation to a byte would give 300 - 256 = 44.
    const std::vector<std::uint8_t> address(300, 0xAB);
    Message(messages, RTM_NEWLINK, LinkBody(2, ARPHRD_ETHER),
            {Text(IFLA_IFNAME, "a-name-of-twenty-two"), Attribute(IFLA_ADDRESS, address.data(), address.size())});

    KernelState state;
    ParseKernelMessages(messages, state);
    ASSERT_EQ(state.links.size(), 1u);
    // The name given has 20 characters. The first 15 remain, which leaves room for the terminating
    // zero in the 16 bytes of IFNAMSIZ.
    EXPECT_EQ(state.links[0].Name(), "a-name-of-twent");
    EXPECT_EQ(state.links[0].addressLength, 255u);
    // Index 7 lies beyond the six bytes of an Ethernet address, so longer hardware addresses keep
    // their further bytes.
    EXPECT_EQ(state.links[0].address[7], 0xAB);
}

// What was read before the cut stays: eth0 is complete and is kept, while eth1 is dropped whole
// and not stored with half its attributes.
TEST(LinuxNetlink, AMessageCutShortEndsTheRun) {
    Bytes messages;
    Message(messages, RTM_NEWLINK, LinkBody(2, ARPHRD_ETHER), {Text(IFLA_IFNAME, "eth0")});
    Message(messages, RTM_NEWLINK, LinkBody(3, ARPHRD_ETHER), {Text(IFLA_IFNAME, "eth1")});
    // The header of the second message was written before the cut, so its length now claims four
    // bytes more than the buffer holds.
    messages.resize(messages.size() - 4);

    KernelState state;
    ParseKernelMessages(messages, state);
    ASSERT_EQ(state.links.size(), 1u);
    EXPECT_EQ(state.links[0].Name(), "eth0");
}

}  // namespace
}  // namespace varnholt

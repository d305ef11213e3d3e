// The resolver's IPv6 servers and search domain: resolv.conf's IPv6
// nameserver lines, systemd-resolved's per-link state, the IPv6 address
// forms those files write, and which list a link gets.
#include <gtest/gtest.h>

#include <net/if_arp.h>

#include <optional>
#include <string>
#include <vector>

#include "sources/linux/dns/resolver.h"
#include "sources/linux/system/files.h"
#include "testing/temp_root.h"

namespace varnholt {
namespace {

using Servers = std::vector<std::string>;

TEST(LinuxResolverIpv6, AddressForms) {
    const struct {
        const char* text;
        std::optional<std::string> address;
    } cases[] = {
        {"2001:db8::1", "2001:db8::1"},
        {"2001:0DB8:0:0::0001", "2001:db8::1"},  // as inet_ntop writes it
        {"fe80::1%3", "fe80::1"},
        {"fe80::1%eth0", "fe80::1"},
        {"[2001:db8::1]:53", "2001:db8::1"},
        {"[fe80::1%2]:5353#dns.example", "fe80::1"},
        {"2001:db8::1#dns.example", "2001:db8::1"},
        {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
        {"192.0.2.1", std::nullopt},
        {"[2001:db8::1", std::nullopt},
        {"2001:db8::1::2", std::nullopt},
        {"", std::nullopt},
        {"2001:db8:0000:0000:0000:0000:0000:0000:0001", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Ipv6Text(c.text), c.address);
    }
    EXPECT_EQ(Ipv6List(" 192.0.2.1,2001:db8::1  [2001:db8::2]:53,fe80::9%4 junk ,,"),
              (Servers{"2001:db8::1", "2001:db8::2", "fe80::9"}));
}

// The first three valid nameserver lines count, whatever their family, as
// for the IPv4 list.
TEST(LinuxResolverIpv6, ResolvConfGivesBothFamiliesOfItsFirstThreeServers) {
    const ResolvConfServers servers = ParseResolvConfServers(
        "search example.com\n"
        "nameserver 2001:DB8::53\n"
        "nameserver not-an-address\n"
        "nameserver 192.0.2.53\n"
        "nameserver fe80::53%eth0 # the router\n"
        "nameserver 2001:db8::54\n");
    EXPECT_EQ(servers.ipv4, Servers{"192.0.2.53"});
    EXPECT_EQ(servers.ipv6, (Servers{"2001:db8::53", "fe80::53"}));
    EXPECT_EQ(ParseResolvConfServers("nameserver 2001:db8::53\nnameserver 192.0.2.53\n").ipv4, Servers{"192.0.2.53"});
}

TEST(LinuxResolverIpv6, ResolvedLinkState) {
    const ResolvedLink link = ParseResolvedLink(
        "# This is private data. Do not parse.\n"
        "LLMNR=yes\n"
        "SERVERS=192.0.2.53 [2001:db8::53]:53 fe80::1%2#dns.example 198.51.100.53\n"
        "DOMAINS=~corp.example ~. lan.example other.example\n");
    EXPECT_EQ(link.ipv4, (Servers{"192.0.2.53", "198.51.100.53"}));
    EXPECT_EQ(link.ipv6, (Servers{"2001:db8::53", "fe80::1"}));
    EXPECT_EQ(link.searchDomain, "lan.example");
    EXPECT_EQ(ParseResolvedLink("SERVERS=192.0.2.53 2001:db8::53\n").ipv4, Servers{"192.0.2.53"});

    // DNS= where there is no SERVERS= line; only route-only domains are no
    // search domain.
    const ResolvedLink older = ParseResolvedLink("DNS=2001:db8::9\nDOMAINS=~route.example\n");
    EXPECT_TRUE(older.ipv4.empty());
    EXPECT_EQ(older.ipv6, Servers{"2001:db8::9"});
    EXPECT_EQ(older.searchDomain, "");
}

KernelLink Link(std::uint32_t index) {
    KernelLink link;
    link.index = index;
    link.SetName("eth" + std::to_string(index));
    link.arpType = ARPHRD_ETHER;
    return link;
}

// A link that resolved holds gets its IPv6 servers there, even none; any
// other link the system's: resolv.conf's, or where that names only
// resolved's stub, resolved's upstream servers.
TEST(LinuxResolverIpv6, ALinkGetsItsOwnIpv6ServersElseTheSystems) {
    testing::TempRoot root;
    root.Write("etc/resolv.conf", "nameserver 127.0.0.53\n");
    root.Write("run/systemd/resolve/resolv.conf", "nameserver 192.0.2.1\nnameserver 2001:db8::1\n");
    root.Write("run/systemd/resolve/netif/2", "SERVERS=2001:db8::2\nDOMAINS=two.example\n");
    root.Write("run/systemd/resolve/netif/3", "SERVERS=192.0.2.3\n");
    root.Write("run/systemd/resolve/netif/4", "DOMAINS=four.example\n");
    const std::vector<KernelLink> links = {Link(2), Link(3), Link(4), Link(5)};
    const ResolverIndex resolver(RootFiles(root.Path()), links);
    EXPECT_EQ(resolver.SystemServers(), Servers{"192.0.2.1"});
    EXPECT_EQ(resolver.SystemIpv6Servers(), Servers{"2001:db8::1"});
    EXPECT_EQ(resolver.Ipv6Servers(2), Servers{"2001:db8::2"});
    EXPECT_EQ(resolver.Ipv6Servers(3), Servers{});
    EXPECT_EQ(resolver.Ipv6Servers(4), Servers{});
    EXPECT_EQ(&resolver.Ipv6Servers(5), &resolver.SystemIpv6Servers());
    EXPECT_EQ(resolver.SearchDomain(2), "two.example");
    EXPECT_EQ(resolver.SearchDomain(3), "");
    EXPECT_EQ(resolver.SearchDomain(4), "four.example");
    EXPECT_EQ(resolver.SearchDomain(5), "");

    // With IPv6 servers in resolv.conf beside the stub, those stand.
    testing::TempRoot both;
    both.Write("etc/resolv.conf", "nameserver 127.0.0.53\nnameserver 2001:db8::77\n");
    both.Write("run/systemd/resolve/resolv.conf", "nameserver 2001:db8::1\n");
    EXPECT_EQ(ResolverIndex(RootFiles(both.Path()), links).SystemIpv6Servers(), Servers{"2001:db8::77"});
}

}  // namespace
}  // namespace varnholt

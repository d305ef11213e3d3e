// Which name servers a link uses: systemd-resolved's where it holds the
// link, else what the link's manager configured and, where the manager takes
// them, its lease's; none of its own (the system's) otherwise.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dhcpcd.h"
#include "networkd.h"
#include "sources/linux/dhcp/lease_index.h"
#include "sources/linux/dns/link_dns.h"
#include "sources/linux/dns/resolver.h"
#include "linux_test_fixtures.h"
#include "testing/fixture_processes.h"
#include "testing/temp_root.h"

namespace varnholt {
namespace {

// Link 3 "lan0" with the address 192.0.2.10, as the snapshot asks for it.
std::optional<Texts> LinkDns(const std::vector<File>& files) {
    // Each call builds its own root, so no case sees the files of another. It is declared first
    // and therefore destroyed last, after the indexes that are built over its path.
    TempRoot root;
    std::vector<std::string> written;
    for (const File& file : files) {
        root.Write(file.path, file.text);
        written.push_back(file.path);
    }
    // The managers and dhcpcd named by the files run.
    testing::CompleteFixtureProcesses(root, written);
    // Nothing below reads this value, but the named variable keeps it alive until the function has
    // returned its result.
    const auto managers = testing::ManagersRunOn(root);
    const RootFiles rootFiles(root.Path());
    // Index and name tie the fixtures to this link: files named by number, such as leases/3,
    // devices/3 or netif/3, match the index, and dhcpcd's files and configuration match "lan0". A
    // fixture for another link has to differ in that part, as links/4 does.
    const std::vector<KernelLink> links = Links({{3, "lan0"}});
    const LeaseIndex leases(rootFiles, links, Addresses({{3, "192.0.2.10"}}), kNow);
    const ResolverIndex resolver(rootFiles, links);
    // The arguments are the three sources in order of precedence: resolved's servers for the link,
    // the manager's configuration, the lease's servers. For the first two a null pointer means
    // that the source says nothing about the link, which differs from a source that is there but
    // names no server.
    return LinkDnsServers(resolver.LinkServers(3), leases.DnsOf(3), leases.For(3).dns);
}

// Runs the whole path from files to answer, for networkd, NetworkManager and resolved. The
// fixtures below are shared, so most cases differ only in the configuration text they pass.
TEST(LinuxLinkDns, TheLeasesServersCountOnlyWhereTheManagerTakesThem) {
    const File networkdLease = {"run/systemd/netif/leases/3",
                                "ADDRESS=192.0.2.10\nSERVER_ADDRESS=192.0.2.1\nDNS=192.0.2.53 192.0.2.54\n"};
    // NETWORK_FILE holds the absolute path as the running system would see it. It is looked up
    // below the temporary root, so it must equal the path that the network helper writes, apart
    // from the leading slash.
    const File networkdLink = {"run/systemd/netif/links/3", "NETWORK_FILE=/etc/systemd/network/lan.network\n"};
    const auto network = [](std::string text) { return File{"etc/systemd/network/lan.network", std::move(text)}; };
    // The connection-uuid joins the device to its profile. The profile helper writes the same
    // kUuid, while the case of another connection writes "other", so that its ignore-auto-dns does
    // not reach this link.
    const File nmDevice = {"run/NetworkManager/devices/3",
                           std::string("[device]\nmanaged=true\nconnection-uuid=") + kUuid +
                               "\n[dhcp4]\nip_address=192.0.2.10\ndhcp_server_identifier=192.0.2.1\n"
                               "domain_name_servers=192.0.2.53 192.0.2.54\n"};
    // The argument lands directly after the [ipv4] header, so its keys belong to that section
    // unless the text opens another one.
    const auto profile = [](std::string ipv4) {
        return File{"etc/NetworkManager/system-connections/lan.nmconnection",
                    std::string("[connection]\nid=lan\nuuid=") + kUuid + "\ntype=ethernet\n[ipv4]\n" + ipv4};
    };
    // Both lease fixtures name these two servers in this order, and the comparison is sensitive to
    // order.
    const Texts leased = {"192.0.2.53", "192.0.2.54"};
    struct Case {
        const char* what;
        std::vector<File> files;
        // A link without servers of its own is expected as nullopt, not as an empty list; the two
        // compare unequal.
        std::optional<Texts> dns;  // nothing: the system's
    };
    const std::vector<Case> cases = {
        {"networkd, DHCP only", {networkdLease, networkdLink, network("[Network]\nDHCP=yes\n")}, leased},
        {"networkd, UseDNS=no", {networkdLease, networkdLink, network("[Network]\nDHCP=yes\n[DHCPv4]\nUseDNS=no\n")},
         std::nullopt},
        {"networkd, UseDNS=false in the older [DHCP] section",
         {networkdLease, networkdLink, network("[Network]\nDHCP=yes\n[DHCP]\nUseDNS=false\n")}, std::nullopt},
        {"networkd, UseDNS= of another section",
         {networkdLease, networkdLink, network("[Network]\nDHCP=yes\n[DHCPv6]\nUseDNS=no\n")}, leased},
        {"networkd, a drop-in turns UseDNS back on",
         {networkdLease,
          {"run/systemd/netif/links/3", networkdLink.text + "NETWORK_FILE_DROPINS=\"/etc/systemd/network/lan.network.d/a.conf\"\n"},
          network("[Network]\nDHCP=yes\n[DHCPv4]\nUseDNS=no\n"),
          {"etc/systemd/network/lan.network.d/a.conf", "[DHCPv4]\nUseDNS=yes\n"}},
         leased},
        {"networkd, static servers before the lease's",
         {networkdLease, networkdLink, network("[Network]\nDHCP=yes\nDNS=198.51.100.7 2001:db8::7\nDNS=198.51.100.8#dns.example\n")},
         Texts{"198.51.100.7", "198.51.100.8", "192.0.2.53", "192.0.2.54"}},
        {"networkd, static servers and UseDNS=no",
         {networkdLease, networkdLink, network("[Network]\nDHCP=yes\nDNS=198.51.100.7\n[DHCPv4]\nUseDNS=no\n")},
         Texts{"198.51.100.7"}},
        {"networkd, an empty DNS= drops the servers before it",
         {networkdLease, networkdLink, network("[Network]\nDNS=198.51.100.7\nDNS=\nDNS=198.51.100.9\n")},
         Texts{"198.51.100.9", "192.0.2.53", "192.0.2.54"}},
        {"networkd, static servers without DHCP",
         {networkdLink, network("[Network]\nAddress=192.0.2.10/24\nDNS=198.51.100.7\n")}, Texts{"198.51.100.7"}},
        {"networkd's .network of another link",
         {networkdLease, {"run/systemd/netif/links/4", networkdLink.text}, network("[DHCPv4]\nUseDNS=no\n")}, leased},
        {"NetworkManager, DHCP only", {nmDevice, profile("method=auto\n")}, leased},
        {"NetworkManager, ignore-auto-dns=true", {nmDevice, profile("method=auto\nignore-auto-dns=true\n")},
         std::nullopt},
        {"NetworkManager, servers of its own", {nmDevice, profile("method=auto\ndns=198.51.100.7;198.51.100.8;\n")},
         Texts{"198.51.100.7", "198.51.100.8", "192.0.2.53", "192.0.2.54"}},
        {"NetworkManager, its own servers only",
         {nmDevice, profile("method=auto\ndns=198.51.100.7;\nignore-auto-dns=true\n")}, Texts{"198.51.100.7"}},
        {"NetworkManager, ignore-auto-dns of another connection",
         {nmDevice, {"etc/NetworkManager/system-connections/other.nmconnection",
                     "[connection]\nuuid=other\n[ipv4]\nmethod=auto\nignore-auto-dns=true\n"}},
         leased},
        {"resolved holds the link: its servers",
         {nmDevice, profile("method=auto\n"), {"run/systemd/resolve/netif/3", "SERVERS=203.0.113.53\n"}},
         Texts{"203.0.113.53"}},
        {"resolved holds the link without a server of its own",
         {nmDevice, profile("method=auto\n"), {"run/systemd/resolve/netif/3", "LLMNR=no\n"}}, std::nullopt},
        {"resolved holds another link", {networkdLease, {"run/systemd/resolve/netif/4", "SERVERS=203.0.113.53\n"}},
         leased},
    };
    for (const Case& c : cases) {
        // Names the failing row, since the comparison below reports the same source line for every
        // case.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LinkDns(c.files), c.dns);
    }
}

// dhcpcd.conf: the global options, then those of the interface's own block.
TEST(LinuxLinkDns, DhcpcdsConfigurationSaysWhetherItTakesTheLeasesServers) {
    struct Case {
        const char* what;
        std::string configuration;
        // Three states: nullopt when no line applies to the interface, false when nooption drops
        // the lease's servers, true when static servers are set.
        std::optional<bool> takesLeaseDns;  // nothing: the configuration says nothing
        Texts servers;
    };
    // An interface or ssid line ends the global part, so what follows it counts only for that
    // block: under "interface eth1" or "ssid home" a nooption leaves lan0 at nullopt. The option
    // list is split at commas and at blanks, so "ntp_servers,domain_name_servers domain_name" does
    // contain domain_name_servers.
    const std::vector<Case> cases = {
        {"Debian's default", "hostname\nclientid\noption domain_name_servers, domain_name\n", std::nullopt, {}},
        {"nooption, globally", "nooption domain_name_servers\n", false, {}},
        {"nooption in a list", "nooption ntp_servers,domain_name_servers domain_name\n", false, {}},
        {"nooption for this interface", "interface lan0\nnooption domain_name_servers\n", false, {}},
        {"nooption for another interface", "interface eth1\nnooption domain_name_servers\n", std::nullopt, {}},
        {"nooption for a wireless network", "ssid home\nnooption domain_name_servers\n", std::nullopt, {}},
        {"nooption in a comment", "# nooption domain_name_servers\n", std::nullopt, {}},
        {"static servers of this interface",
         "interface lan0\nstatic ip_address=192.0.2.10/24\nstatic domain_name_servers=198.51.100.7 198.51.100.8\n",
         true, {"198.51.100.7", "198.51.100.8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Parses the text directly, without a root or a running client; the file-based path is
        // checked after the loop.
        const auto dns = DhcpcdDns(c.configuration, "lan0");
        // Must be an ASSERT: the lines below dereference both optionals, which is only valid once
        // they are known to agree.
        ASSERT_EQ(dns.has_value(), c.takesLeaseDns.has_value());
        // Rows that expect nothing end here, so their servers column is not compared.
        if (!dns) continue;
        EXPECT_EQ(dns->takesLeaseDns, *c.takesLeaseDns);
        EXPECT_EQ(dns->servers, c.servers);
    }

    // Said for a link whose dhcpcd files are there: with its live pid file,
    // its hook state's servers are not the link's.
    const std::vector<File> running = {{"run/dhcpcd/lan0-4.pid", "42\n"}, {"proc/42/comm", "dhcpcd\n"},
                                       {"run/dhcpcd/hook-state/resolv.conf/lan0.dhcp", "nameserver 192.0.2.53\n"}};
    // Without a dhcpcd.conf nothing forbids the lease's servers, so those of the hook state are
    // used. This is the baseline for the next check, which adds only the configuration.
    EXPECT_EQ(LinkDns(running), Texts{"192.0.2.53"});
    std::vector<File> told = running;
    told.push_back({"etc/dhcpcd.conf", "nooption domain_name_servers\n"});
    EXPECT_EQ(LinkDns(told), std::nullopt);
}

// The name servers of one source, never a mix: a lease without name
// servers is not topped up with those of a running client's state, and of
// resolved's server lines the first that names one counts.
TEST(LinuxLinkDns, TheServersComeFromOneSource) {
    const std::vector<File> dhcpcdRuns = {{"run/dhcpcd/lan0-4.pid", "42\n"}, {"proc/42/comm", "dhcpcd\n"},
                                          {"run/dhcpcd/hook-state/resolv.conf/lan0.dhcp", "nameserver 192.0.2.99\n"}};
    std::vector<File> files = dhcpcdRuns;
    // This lease has an address and a server but no DNS line. It still takes precedence over the
    // hook state, so the result is empty rather than 192.0.2.99.
    files.push_back({"run/systemd/netif/leases/3", "ADDRESS=192.0.2.10\nSERVER_ADDRESS=192.0.2.1\n"});
    EXPECT_EQ(LinkDns(files), std::nullopt) << "the lease, which names none, is the source";
    EXPECT_EQ(LinkDns(dhcpcdRuns), Texts{"192.0.2.99"}) << "without a lease, the running client's state";

    EXPECT_EQ(LinkDns({{"run/systemd/resolve/netif/3", "SERVERS=203.0.113.1\nSERVERS=203.0.113.2\n"}}),
              Texts{"203.0.113.1"});
    // An empty SERVERS= does not count as naming a server, so the search goes on to the DNS= line.
    EXPECT_EQ(LinkDns({{"run/systemd/resolve/netif/3", "SERVERS=\nDNS=203.0.113.2\n"}}), Texts{"203.0.113.2"});
}

// Calls the rule with values made by hand, so a failure here lies in the rule itself and not in
// the reading of files.
TEST(LinuxLinkDns, TheRuleOnItsOwn) {
    const Texts lease = {"192.0.2.53"}, resolved = {"203.0.113.53"};
    const ManagerDns takes{true, {"198.51.100.7", "192.0.2.53"}}, ignores{false, {}};
    // Without a manager's word on it, the lease's servers are taken.
    EXPECT_EQ(LinkDnsServers(nullptr, nullptr, lease), lease);
    EXPECT_EQ(LinkDnsServers(nullptr, nullptr, {}), std::nullopt);
    EXPECT_EQ(LinkDnsServers(&resolved, &takes, lease), resolved);
    const Texts none;
    // A pointer to an empty list is not the same as null: it stops the search, and neither the
    // manager's nor the lease's servers are used.
    EXPECT_EQ(LinkDnsServers(&none, &takes, lease), std::nullopt) << "resolved holds the link: none of its own";
    EXPECT_EQ(LinkDnsServers(nullptr, &takes, lease), (Texts{"198.51.100.7", "192.0.2.53"})) << "each server once";
    EXPECT_EQ(LinkDnsServers(nullptr, &ignores, lease), std::nullopt);
}

// What the rule says of where its answer comes from, as --explain writes it.
TEST(LinuxLinkDns, TheRuleSaysWhichSourcesItTook) {
    const Texts lease = {"192.0.2.53"}, resolved = {"203.0.113.53"}, none;
    const ManagerDns own{true, {"198.51.100.7"}}, ignores{false, {}};
    struct Case {
        const char* what;
        const Texts* resolved;
        const ManagerDns* manager;
        Texts lease;
        LinkDnsSources from;
    };
    // When resolved answers, leaseUnused stays false even though a lease with servers is present;
    // it is set only where the manager declines them. In that row the manager flag is false too,
    // because ignores lists no server of its own.
    const std::vector<Case> cases = {
        {"resolved's", &resolved, &own, lease, {true, false, false, false}},
        {"resolved's, none", &none, &own, lease, {true, false, false, false}},
        {"the manager's, then the lease's", nullptr, &own, lease, {false, true, true, false}},
        {"the lease's alone", nullptr, nullptr, lease, {false, false, true, false}},
        {"a lease the manager leaves unused", nullptr, &ignores, lease, {false, false, false, true}},
        {"nothing", nullptr, nullptr, {}, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        // Starts with every flag set, so a flag that the call fails to write shows up wherever
        // false is expected.
        LinkDnsSources from{true, true, true, true};
        // The returned servers are dropped, as only the sources are checked here. The last
        // argument is optional; the tests above call without it.
        LinkDnsServers(c.resolved, c.manager, c.lease, &from);
        EXPECT_EQ(from.resolved, c.from.resolved) << c.what;
        EXPECT_EQ(from.manager, c.from.manager) << c.what;
        EXPECT_EQ(from.lease, c.from.lease) << c.what;
        EXPECT_EQ(from.leaseUnused, c.from.leaseUnused) << c.what;
    }
}

}  // namespace
}  // namespace varnholt

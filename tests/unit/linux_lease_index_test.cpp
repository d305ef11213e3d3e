// Every client's files read through the lease index on small fixture roots,
// and what the clients known by their files and processes tell of a link.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <net/if_arp.h>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <initializer_list>
#include <iterator>
#include <net/if_arp.h>
#include <optional>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "linux_test_fixtures.h"
#include "testing/fixture_processes.h"
#include "connman.h"
#include "dhcpcd.h"
#include "sources/linux/dhcp/client_processes.h"
#include "sources/linux/dhcp/lease_index.h"
#include "udhcpc.h"

namespace varnholt {
namespace {

// What the index tells of link 3, checked against what it explains: the
// evidence changes no fact, one lease at most counts, the facts have a
// lease's server only where a lease counts and its line names that server,
// and without a lease the link is DHCP-enabled only where a line says DHCP
// runs on it.
LinkDhcp WeighedAndExplained(const RootFiles& files, const std::vector<KernelLink>& links,
                             const std::vector<KernelAddress>& addresses) {
    // The index is built twice from the same input, once plainly and once with the last argument
    // true, which makes it keep the evidence lines. The plain result is what the caller gets and
    // compares with its expected values, so both ways of building are covered.
    const LinkDhcp dhcp = LeaseIndex(files, links, addresses, kNow).For(3);
    const LeaseIndex explained(files, links, addresses, kNow, IndexedFiles::kRead, {}, true);
    const LinkDhcp same = explained.For(3);
    EXPECT_EQ(same.enabled, dhcp.enabled);
    EXPECT_EQ(same.server, dhcp.server);
    EXPECT_EQ(same.dns, dhcp.dns);
    // The evidence is text, so the checks below rest on its wording: \": counts: \" marks the
    // lease that counts and \": DHCP runs on \" a running client. If those phrases change in the
    // index, these searches must change with them.
    int counted = 0;
    bool runs = false;
    std::string countedLine;
    for (const std::string& line : explained.EvidenceFor(3)) {
        if (line.find(": counts: ") != std::string::npos) {
            ++counted;
            countedLine = line;
        }
        if (line.find(": DHCP runs on ") != std::string::npos) runs = true;
    }
    EXPECT_LE(counted, 1);
    if (!dhcp.server.empty()) {
        EXPECT_NE(countedLine.find(", server " + dhcp.server + ","), std::string::npos);
    }
    if (counted == 0) {
        EXPECT_EQ(dhcp.server, "");
        // Compared with runs in both directions: a link that is enabled with no line to explain it
        // fails, and so does a line saying that DHCP runs on a link reported as not enabled.
        EXPECT_EQ(dhcp.enabled, runs);
    } else {
        EXPECT_TRUE(dhcp.enabled);
    }
    return dhcp;
}

// The expectation for one set of files. found is compared with the link's enabled flag, and dns
// must match in order as well as in content. A File may carry a third value, its age in hours;
// left out, the file keeps the time at which it was written.
struct LeaseCase {
    const char* what;
    std::vector<File> files;
    bool found;
    std::string server;
    Texts dns;
};

// Every case asks for the lease of link 3 named "eth-lan".
TEST(LinuxLeases, ReadsEveryClientsFiles) {
    const std::string dhclientBlocks =
        "lease {\n  interface \"eth-lan\";\n  option dhcp-server-identifier 192.0.2.1;\n"
        "  option domain-name-servers 192.0.2.53;\n}\n"
        "lease {\n  interface \"eth-lan\";\n  fixed-address 192.0.2.77;\n  option dhcp-lease-time 600;\n"
        "  option dhcp-server-identifier 192.0.2.2;\n"
        "  option domain-name \"a;b}\";\n"
        "  option domain-name-servers 192.0.2.54,198.51.100.54;\n}\n"
        "lease {\n  interface \"eth-other\";\n  option dhcp-server-identifier 192.0.2.99;\n}\n";
    // More than the 1 MiB read of a database: many renewals, the current
    // lease last. The old blocks' strings read "lease {" where the window
    // that is read may cut one.
    std::string longDatabase;
    // The loop ends once the text is longer than 1 MiB, so the file is over the limit even before
    // the current lease is added.
    while (longDatabase.size() <= 1024 * 1024) {
        longDatabase += "lease {\n  interface \"eth-lan\";\n  fixed-address 192.0.2.10;\n"
                        "  option domain-name \"old lease {\";\n"
                        "  option dhcp-server-identifier 192.0.2.1;\n  option domain-name-servers 192.0.2.53;\n}\n";
    }
    longDatabase += "lease {\n  interface \"eth-lan\";\n  fixed-address 192.0.2.10;\n"
                    "  option dhcp-server-identifier 192.0.2.2;\n}\n";
    // 1 MiB of noise where a lease file is expected.
    std::string noise(1024 * 1024, '\0');
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(8);
    for (char& c : noise) c = static_cast<char>(random());
    const std::vector<LeaseCase> cases = {
        {"networkd lease by index",
         {{"run/systemd/netif/leases/3",
           "# comment\nADDRESS=192.0.2.10\nSERVER_ADDRESS=192.0.2.1\nDNS=192.0.2.53 2001:db8::1 198.51.100.53\n"}},
         true, "192.0.2.1", {"192.0.2.53", "198.51.100.53"}},
        {"networkd lease of another link", {{"run/systemd/netif/leases/4", "SERVER_ADDRESS=192.0.2.1\n"}},
         false, "", {}},
        {"networkd lease with a server address only: no address, no lease",
         {{"run/systemd/netif/leases/3", "SERVER_ADDRESS=192.0.2.1\n"}}, false, "", {}},
        {"networkd file of noise", {{"run/systemd/netif/leases/3", noise}}, false, "", {}},
        {"networkd file without an address or server address",
         {{"run/systemd/netif/leases/3", "# a lease?\nADDRESS=not-an-address\nDNS=192.0.2.53\nNTP=192.0.2.123\n"}},
         false, "", {}},
        {"NetworkManager internal client's address alone, NetworkManager not running: no lease",
         {{std::string("var/lib/NetworkManager/internal-") + kUuid + "-eth-lan.lease", "ADDRESS=192.0.2.10\n"}},
         false, "", {}},
        {"NetworkManager internal client, two connections' leases without an end, NetworkManager not running",
         {{"var/lib/NetworkManager/internal-9a1b2c3d-4444-5555-6666-777788889999-eth-lan.lease",
           "ADDRESS=192.0.2.10\nSERVER_ADDRESS=192.0.2.1\nDNS=192.0.2.53\n", 1},
          {std::string("var/lib/NetworkManager/internal-") + kUuid + "-eth-lan.lease",
           "ADDRESS=192.0.2.10\nSERVER_ADDRESS=192.0.2.2\nDNS=192.0.2.54\n"}},
         false, "", {}},
        {"NetworkManager internal client file of noise",
         {{std::string("var/lib/NetworkManager/internal-") + kUuid + "-eth-lan.lease", noise}}, false, "", {}},
        {"NetworkManager dhclient file of noise",
         {{std::string("var/lib/NetworkManager/dhclient-") + kUuid + "-eth-lan.lease", noise}}, false, "", {}},
        {"NetworkManager internal client, IPv6 lease is not DHCPv4",
         {{std::string("var/lib/NetworkManager/internal6-") + kUuid + "-eth-lan.lease", "ADDRESS=2001:db8::5\n"}},
         false, "", {}},
        {"NetworkManager dhclient file",
         {{std::string("var/lib/NetworkManager/dhclient-") + kUuid + "-eth-lan.lease", dhclientBlocks}},
         true, "192.0.2.2", {"192.0.2.54", "198.51.100.54"}},
        {"NetworkManager device state",
         {{"run/NetworkManager/devices/3",
           "[device]\nmanaged=true\n[dhcp4]\nip_address=192.0.2.10\ndhcp_server_identifier=192.0.2.9\n"
           "domain_name_servers=192.0.2.10 192.0.2.11\n"}},
         true, "192.0.2.9", {"192.0.2.10", "192.0.2.11"}},
        {"NetworkManager device state of a static link",
         {{"run/NetworkManager/devices/3", "[device]\nmanaged=true\nconnection-uuid=x\n"}}, false, "", {}},
        {"dhclient database, last block of the interface",
         {{"var/lib/dhcp/dhclient.leases", dhclientBlocks}}, true, "192.0.2.2", {"192.0.2.54", "198.51.100.54"}},
        {"dhclient strings with escaped quotes and backslashes",
         {{"var/lib/dhcp/dhclient.leases",
           R"(lease { interface "eth-other"; option domain-name "evil\"name"; })" "\n"
           R"(lease { interface "eth-lan"; fixed-address 192.0.2.10; option domain-name "a\"; b\\";)"
           R"( option dhcp-server-identifier 192.0.2.5; option domain-name-servers 192.0.2.53; })" "\n"}},
         true, "192.0.2.5", {"192.0.2.53"}},
        {"dhclient database over the read limit", {{"var/lib/dhcp/dhclient.leases", longDatabase}},
         true, "192.0.2.2", {}},
        {"NetworkManager dhclient file over the read limit",
         {{std::string("var/lib/NetworkManager/dhclient-") + kUuid + "-eth-lan.lease", longDatabase}},
         true, "192.0.2.2", {}},
        {"dhclient database without a block for the interface",
         {{"var/lib/dhcp/dhclient.eth0.leases", "lease {\n  interface \"eth0\";\n}\n"}}, false, "", {}},
        {"two clients' true leases: the later written counts whole, not a mix",
         {{"run/systemd/netif/leases/3", "ADDRESS=192.0.2.10\nDNS=192.0.2.99\n"},
          {"var/lib/dhcp/dhclient.leases", dhclientBlocks}},
         true, "192.0.2.2", {"192.0.2.54", "198.51.100.54"}},
        {"malformed files",
         {{"run/systemd/netif/leases/3", std::string("SERVER_ADDRESS=999.1.1.1\nDNS=\x01\xff;;\n=\n", 36)},
          {"var/lib/dhcp/broken.leases",
           "lease { interface \"eth-lan\"; fixed-address 192.0.2.10; option dhcp-server-identifier"}},
         false, "", {}},
        {"a folder where a lease file should be", {{"run/systemd/netif/leases/3/x", ""}}, false, "", {}},
    };
    for (const LeaseCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new root for each case, so that no file of an earlier case can supply a lease to a
        // later one.
        TempRoot root;
        for (const File& file : c.files) {
            root.Write(file.path, file.text);
            if (file.hoursOld == 0) continue;
            // Backdates the file after it is written, since writing sets the time anew. A value of
            // 1 makes it an hour older than the files beside it, which gives leases without an end
            // a clear order.
            std::filesystem::last_write_time(root.Path() + "/" + file.path,
                                             std::filesystem::file_time_type::clock::now() -
                                                 std::chrono::hours(file.hoursOld));
        }
        const RootFiles files(root.Path());
        // Called once the case's files are in place, and kept in a variable that lives until the
        // checks of this case are done.
        const auto managers = testing::ManagersRunOn(root);
        const auto links = Links({{3, "eth-lan"}, {4, "eth-other"}});
        const auto addresses = Addresses({{3, "192.0.2.10"}, {3, "192.0.2.77"}, {4, "192.0.2.99"}});
        const LinkDhcp lease = WeighedAndExplained(files, links, addresses);
        EXPECT_EQ(lease.enabled, c.found);
        EXPECT_EQ(lease.server, c.server);
        EXPECT_EQ(lease.dns, c.dns);
    }
}

// A dhclient lease block of link "lan0"; `more` adds statements (expire ...).
std::string DhclientBlock(const std::string& interface, const std::string& address, const std::string& server,
                          const std::string& more = "") {
    return "lease {\n  interface \"" + interface + "\";\n  fixed-address " + address + ";\n" +
           "  option dhcp-server-identifier " + server + ";\n  option domain-name-servers " + server + "3;\n" +
           more + "}\n";
}

// A database of more than the 1 MiB that is read of it, whose last MiB
// begins exactly with the link's current lease block.
std::string DatabaseWhoseWindowStartsAtALease() {
    // Must equal the number of bytes that the reader takes from the end of a database. With
    // another size the window would no longer begin at the block the case is about.
    constexpr std::size_t kWindow = 1024 * 1024;
    std::string database;
    for (int i = 0; i < 3; ++i) database += DhclientBlock("lan0", "192.0.2.5", "192.0.2.1");
    // The link's only block within the window, at its very first byte. A reader that drops the
    // beginning of the window as a cut-off block would lose the current lease.
    std::string window = DhclientBlock("lan0", "192.0.2.5", "192.0.2.2");
    const std::string other = DhclientBlock("eth9", "198.51.100.9", "198.51.100.1");
    while (window.size() + other.size() + 64 < kWindow) window += other;
    // Fills the window to exactly kWindow bytes with a comment line: one byte for #, one for the
    // newline and the rest x. The loop above stops with more than 64 bytes still free, so the
    // subtraction of 2 cannot wrap below zero. A remainder of 100 bytes, for example, takes 98
    // times x.
    window += "#" + std::string(kWindow - window.size() - 2, 'x') + "\n";
    return database + window;
}

// Files outlive their leases: a lease counts only while its address is on
// the link and it has not expired, and of several true ones the newest.
// Every case asks about link 3 "lan0", whose one address is 192.0.2.5; the
// time is kNow (2026-12-16 06:00:00 UTC).
TEST(LinuxLeases, CountOnlyWhileTrue) {
    const std::string nmInternal = std::string("var/lib/NetworkManager/internal-") + kUuid + "-lan0.lease";
    // Builds the statement that DhclientBlock puts before the closing brace. The date is in
    // dhclient's own form, either a weekday number, date and time in UTC, or epoch and seconds, or
    // never.
    const auto expiring = [](const std::string& date) { return "  expire " + date + ";\n"; };
    // The limit is exact: epoch 1797400800 is kNow itself and the lease is over, while 1797400801
    // still counts. NetworkManager's expiry values lie 800 seconds before kNow and 3600 after it.
    // A block without an expire statement can count, but here one with never or with month 13 does
    // not. The two-database cases appear in both orders, so that neither the file name nor the
    // order of reading can decide in place of the expiry.
    const std::vector<LeaseCase> cases = {
        {"dhclient lease that expired in 2024",
         {{"var/lib/dhcp/dhclient.lan0.leases",
           DhclientBlock("lan0", "192.0.2.5", "192.0.2.1", expiring("4 2024/01/18 10:00:00"))}},
         false, "", {}},
        {"dhclient lease that expired a second ago (epoch)",
         {{"var/lib/dhcp/dhclient.leases", DhclientBlock("lan0", "192.0.2.5", "192.0.2.1", expiring("epoch 1797400800"))}},
         false, "", {}},
        {"dhclient lease that ends in a second (epoch, with the comment dhclient adds)",
         {{"var/lib/dhcp/dhclient.leases",
           DhclientBlock("lan0", "192.0.2.5", "192.0.2.1", "  expire epoch 1797400801; # Wed Dec 16 06:00:01 2026\n")}},
         true, "192.0.2.1", {"192.0.2.13"}},
        {"dhclient lease that ends in a second (UTC date)",
         {{"var/lib/dhcp/dhclient.leases", DhclientBlock("lan0", "192.0.2.5", "192.0.2.1", expiring("3 2026/12/16 06:00:01"))}},
         true, "192.0.2.1", {"192.0.2.13"}},
        {"dhclient lease that never expires, dhclient not running",
         {{"var/lib/dhcp/dhclient.leases", DhclientBlock("lan0", "192.0.2.5", "192.0.2.1", expiring("never"))}},
         false, "", {}},
        {"dhclient lease whose expiry cannot be read",
         {{"var/lib/dhcp/dhclient.leases", DhclientBlock("lan0", "192.0.2.5", "192.0.2.1", expiring("4 2027/13/18 10:00:00"))}},
         false, "", {}},
        {"dhclient lease without an address",
         {{"var/lib/dhcp/dhclient.leases", "lease {\n  interface \"lan0\";\n  option dhcp-server-identifier 192.0.2.1;\n}\n"}},
         false, "", {}},
        {"dhclient lease for an address the link lost (the link now static)",
         {{"var/lib/dhcp/dhclient.lan0.leases", DhclientBlock("lan0", "198.51.100.9", "198.51.100.1")}}, false, "", {}},
        {"networkd lease for an address the link lost",
         {{"run/systemd/netif/leases/3", "ADDRESS=198.51.100.9\nSERVER_ADDRESS=198.51.100.1\nDNS=198.51.100.53\n"}},
         false, "", {}},
        {"NetworkManager internal lease for an address the link lost",
         {{nmInternal, "ADDRESS=198.51.100.9\nSERVER_ADDRESS=198.51.100.1\n"}}, false, "", {}},
        {"NetworkManager device state of an address the link lost",
         {{"run/NetworkManager/devices/3", "[dhcp4]\nip_address=198.51.100.9\ndhcp_server_identifier=198.51.100.1\n"}},
         false, "", {}},
        {"NetworkManager device state of an expired lease",
         {{"run/NetworkManager/devices/3",
           "[dhcp4]\nexpiry=1797400000\nip_address=192.0.2.5\ndhcp_server_identifier=192.0.2.1\n"}},
         false, "", {}},
        {"NetworkManager device state of a current lease",
         {{"run/NetworkManager/devices/3",
           "[device]\nmanaged=true\n[dhcp4]\nexpiry=1797404400\nip_address=192.0.2.5\n"
           "dhcp_server_identifier=192.0.2.1\ndomain_name_servers=192.0.2.53\n"}},
         true, "192.0.2.1", {"192.0.2.53"}},
        {"lease of a renamed link (c0 is lan0 now), for its very address",
         {{"var/lib/dhcp/dhclient.c0.leases", DhclientBlock("c0", "192.0.2.5", "198.51.100.1")}}, false, "", {}},
        {"two databases, the older first: the later expiry counts",
         {{"var/lib/dhcp/a.leases", DhclientBlock("lan0", "192.0.2.5", "192.0.2.1", expiring("5 2027/01/01 00:00:00"))},
          {"var/lib/dhcp/b.leases", DhclientBlock("lan0", "192.0.2.5", "192.0.2.2", expiring("1 2027/02/01 00:00:00"))}},
         true, "192.0.2.2", {"192.0.2.23"}},
        {"two databases, the newer first",
         {{"var/lib/dhcp/a.leases", DhclientBlock("lan0", "192.0.2.5", "192.0.2.2", expiring("1 2027/02/01 00:00:00"))},
          {"var/lib/dhcp/b.leases", DhclientBlock("lan0", "192.0.2.5", "192.0.2.1", expiring("5 2027/01/01 00:00:00"))}},
         true, "192.0.2.2", {"192.0.2.23"}},
        {"an expired lease from 2020 beside the current one",
         {{"var/lib/dhcp/a.leases", DhclientBlock("lan0", "192.0.2.5", "192.0.2.1", expiring("3 2020/01/01 00:00:00"))},
          {"var/lib/dhcp/b.leases", DhclientBlock("lan0", "192.0.2.5", "192.0.2.2")}},
         true, "192.0.2.2", {"192.0.2.23"}},
        {"a stale lease of the same file listed after the current one",
         {{"var/lib/dhcp/dhclient.leases", DhclientBlock("lan0", "192.0.2.5", "192.0.2.2") +
                                               DhclientBlock("lan0", "198.51.100.9", "198.51.100.1")}},
         true, "192.0.2.2", {"192.0.2.23"}},
        {"a database read from its tail, the window starting at the current lease",
         {{"var/lib/dhcp/dhclient.leases", DatabaseWhoseWindowStartsAtALease()}}, true, "192.0.2.2", {"192.0.2.23"}},
    };
    for (const LeaseCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        for (const File& file : c.files) root.Write(file.path, file.text);
        const auto managers = testing::ManagersRunOn(root);
        const auto links = Links({{3, "lan0"}, {4, "eth9"}});
        const auto addresses = Addresses({{3, "192.0.2.5"}, {4, "198.51.100.9"}});
        // The RootFiles made here lives until the call returns, which covers both indexes that the
        // function builds from it.
        const LinkDhcp lease = WeighedAndExplained(RootFiles(root.Path()), links, addresses);
        EXPECT_EQ(lease.enabled, c.found);
        EXPECT_EQ(lease.server, c.server);
        EXPECT_EQ(lease.dns, c.dns);
    }
}

// Where a client runs DHCP on a link without a lease (no server answered
// yet), the link is DHCP-enabled, with no server or name servers. Link 3
// "lan0" has no address.
TEST(LinuxLeases, DhcpConfiguredWithoutALeaseIsEnabled) {
    // NETWORK_FILE is an absolute path as networkd writes it, but the file it names is looked for
    // below the fixture root. The text ends with a newline, so that a case can append
    // NETWORK_FILE_DROPINS to it.
    const std::string linkState = "ADMIN_STATE=configuring\nNETWORK_FILE=/etc/systemd/network/lan.network\n";
    const std::string profile = "etc/NetworkManager/system-connections/lan.nmconnection";
    // The uuid is what links the profile to the device state below: method=auto matters only for
    // the connection that the device names as active. Each case that uses the profile appends its
    // own [ipv4] section.
    const std::string profileText = std::string("[connection]\nid=lan\nuuid=") + kUuid + "\ntype=ethernet\n";
    const std::string device = std::string("[device]\nmanaged=true\nconnection-uuid=") + kUuid + "\n";
    // No server or name servers here, since all cases expect them empty.
    struct Case {
        const char* what;
        std::vector<File> files;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {"networkd, DHCP=yes", {{"run/systemd/netif/links/3", linkState},
                                {"etc/systemd/network/lan.network", "[Match]\nName=lan0\n[Network]\nDHCP=yes\n"}}, true},
        {"networkd, DHCP=ipv4", {{"run/systemd/netif/links/3", linkState},
                                 {"etc/systemd/network/lan.network", "[Network]\nDHCP=ipv4\n"}}, true},
        {"networkd, DHCP=ipv6", {{"run/systemd/netif/links/3", linkState},
                                 {"etc/systemd/network/lan.network", "[Network]\nDHCP=ipv6\n"}}, false},
        {"networkd, no DHCP", {{"run/systemd/netif/links/3", linkState},
                               {"etc/systemd/network/lan.network", "[Network]\nAddress=192.0.2.5/24\n"}}, false},
        {"networkd, DHCP= outside [Network]", {{"run/systemd/netif/links/3", linkState},
                                               {"etc/systemd/network/lan.network", "[Match]\nDHCP=yes\n"}}, false},
        {"networkd, a drop-in turns it off",
         {{"run/systemd/netif/links/3",
           linkState + "NETWORK_FILE_DROPINS=\"/etc/systemd/network/lan.network.d/a.conf\"\n"},
          {"etc/systemd/network/lan.network", "[Network]\nDHCP=yes\n"},
          {"etc/systemd/network/lan.network.d/a.conf", "[Network]\nDHCP=no\n"}}, false},
        {"networkd, another link's state", {{"run/systemd/netif/links/4", linkState},
                                            {"etc/systemd/network/lan.network", "[Network]\nDHCP=yes\n"}}, false},
        {"NetworkManager, IPv4 method auto",
         {{"run/NetworkManager/devices/3", device}, {profile, profileText + "[ipv4]\nmethod=auto\n"}}, true},
        {"NetworkManager, IPv4 method manual",
         {{"run/NetworkManager/devices/3", device},
          {profile, profileText + "[ipv4]\naddress1=192.0.2.5/24\nmethod=manual\n"}}, false},
        {"NetworkManager, another connection is active",
         {{"run/NetworkManager/devices/3", "[device]\nconnection-uuid=other\n"},
          {profile, profileText + "[ipv4]\nmethod=auto\n"}}, false},
        {"dhclient running (ifupdown's pid file)",
         {{"run/dhclient.lan0.pid", "4242\n"}, {"proc/4242/comm", "dhclient\n"}}, true},
        {"dhclient running (dhclient-IFACE.pid)", {{"run/dhclient-lan0.pid", "4242\n"}, {"proc/4242/comm", "dhclient\n"}},
         true},
        {"dhclient running for NetworkManager",
         {{"run/NetworkManager/dhclient-lan0.pid", "4242\n"}, {"proc/4242/comm", "dhclient\n"}}, true},
        {"dhclient's pid file, the process gone", {{"run/dhclient.lan0.pid", "4242\n"}}, false},
        {"dhclient's pid file, the pid now another program's",
         {{"run/dhclient.lan0.pid", "4242\n"}, {"proc/4242/comm", "sleep\n"}}, false},
        {"dhclient's pid file of the link's old name",
         {{"run/dhclient.c0.pid", "4242\n"}, {"proc/4242/comm", "dhclient\n"}}, false},
        {"dhclient running in another network namespace",
         {{"run/dhclient.lan0.pid", "4242\n"}, {"proc/4242/comm", "dhclient\n"},
          {"proc/thread-self/ns/net", "ours"}, {"proc/4242/ns/net", "theirs"}}, false},
        {"dhclient running with an expired lease",
         {{"run/dhclient.lan0.pid", "4242\n"}, {"proc/4242/comm", "dhclient\n"},
          {"var/lib/dhcp/dhclient.lan0.leases",
           DhclientBlock("lan0", "192.0.2.5", "192.0.2.1", "  expire 4 2024/01/18 10:00:00;\n")}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        std::vector<std::string> written;
        for (const File& file : c.files) {
            root.Write(file.path, file.text);
            written.push_back(file.path);
        }
        // Needs the list of what the case wrote, and so comes after the loop: it completes the
        // processes that a case names by their comm file and leaves alone what the case set
        // itself, such as a namespace.
        testing::CompleteFixtureProcesses(root, written);
        const auto managers = testing::ManagersRunOn(root);
        // With no address on the link no lease can be true, so enabled can come only from a client
        // that runs DHCP or is set up to.
        const LinkDhcp dhcp = WeighedAndExplained(RootFiles(root.Path()), Links({{3, "lan0"}}), {});
        EXPECT_EQ(dhcp.enabled, c.enabled);
        EXPECT_EQ(dhcp.server, "");
        EXPECT_EQ(dhcp.dns, Texts{});
    }

    // Links that share a .network file are each DHCP-enabled by it.
    TempRoot root;
    root.Write("run/systemd/netif/links/3", linkState);
    // The same state text for both links, hence the same NETWORK_FILE. The settings of a file must
    // be applied to both links, not just to the first one that leads to it.
    root.Write("run/systemd/netif/links/4", linkState);
    root.Write("etc/systemd/network/lan.network", "[Network]\nDHCP=yes\n");
    const auto managers = testing::ManagersRunOn(root);
    // Built directly, because WeighedAndExplained asks about link 3 alone.
    const LeaseIndex shared(RootFiles(root.Path()), Links({{3, "lan0"}, {4, "lan1"}}), {}, kNow);
    EXPECT_TRUE(shared.For(3).enabled);
    EXPECT_TRUE(shared.For(4).enabled);
}

// The readers on a made-up system: link 2 "eth0" (MAC 02:fc:00:00:00:02,
// 192.0.2.68/24 without lifetime) and link 3 "eth0-Home" (no address). A
// process named by its proc/PID/comm is root's, alive and of this network
// namespace unless the case says otherwise; "bus-owner/NAME" (the owner's
// uid) and "socket/INDEX" (a DHCP client socket's owner) are no files but
// what the bus and the kernel say.
// What eth0's clients tell: whether DHCP is on, the server, the name servers.
struct Told {
    // The defaults mean that nothing is told, so {} in the table below stands for a link without
    // DHCP.
    bool enabled = false;
    std::string server;
    std::vector<std::string> dns;
};

// One system and what is expected of eth0. The paths are relative to the root, apart from the
// bus-owner/ and socket/ entries, which ReadClients turns into answers of the bus and the kernel.
struct ClientCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // path, content
    Told eth0;
    std::int64_t age = 100;  // seconds since the files were written
};

// Builds the system that a case describes, runs the dhcpcd, ConnMan and udhcpc readers over it in
// turn, and returns what they tell of link 2. The readers share one set of candidates, so the
// result is their combined answer.
LinkDhcp ReadClients(const ClientCase& c, std::int64_t now) {
    testing::TempRoot root;
    // The bus listens on a socket inside the fixture root, the place where the SystemBus made
    // below from the same root can reach it. The machine's own bus plays no part.
    testing::FakeSystemBus bus(root.Path() + "/run/dbus/system_bus_socket");
    std::vector<DhcpClientSocket> sockets;
    std::vector<std::string> written;
    for (const auto& [path, text] : c.files) {
        // rfind with position 0 tests for a prefix. The 10 characters of \"bus-owner/\" are then
        // cut off: \"bus-owner/net.connman\" with the text \"0\" makes uid 0 the owner of
        // net.connman.
        if (path.rfind("bus-owner/", 0) == 0) {
            bus.Own(path.substr(10), static_cast<std::uint32_t>(std::stoul(text)));
            continue;
        }
        if (path.rfind("socket/", 0) == 0) {
            // After the 7 characters of \"socket/\" comes the link's index, and the text is the
            // owner's uid: \"socket/2\" with \"0\" is a socket of root on eth0.
            sockets.push_back({static_cast<std::uint32_t>(std::stoul(path.substr(7))),
                               static_cast<std::uint32_t>(std::stoul(text))});
            continue;
        }
        root.Write(path, text);
        written.push_back(path);
        const auto writtenAt = std::chrono::system_clock::time_point(std::chrono::seconds(now - c.age));
        // The two clocks may count from different starting points, so the time cannot be converted
        // directly. The distance from the system clock's present is added to the file clock's
        // present instead. With an age of 100 the file ends up dated 100 seconds before now.
        std::filesystem::last_write_time(std::filesystem::path(root.Path()) / path,
                                         std::filesystem::file_time_type::clock::now() +
                                             (writtenAt - std::chrono::system_clock::now()));
    }
    testing::CompleteFixtureProcesses(root, written);
    // Started after the loop, when all the names that the case gives to the bus have been set.
    bus.Start();
    std::vector<KernelLink> links(2);
    links[0].index = 2;
    links[0].SetName("eth0");
    // ConnMan puts the MAC address into its service names, as in ethernet_02fc00000002_cable.
    // These six bytes must match that text, or the ConnMan cases would find no link.
    links[0].address = {0x02, 0xfc, 0, 0, 0, 0x02};
    links[0].addressLength = 6;
    links[0].arpType = ARPHRD_ETHER;
    links[1].index = 3;
    // The name is chosen to be ambiguous: eth0-Home-Net.lease could be eth0 on network Home-Net or
    // eth0-Home on network Net. Only the lease's address, which eth0 has, settles it.
    links[1].SetName("eth0-Home");
    in_addr address{};
    ::inet_pton(AF_INET, "192.0.2.68", &address);
    const std::vector<KernelAddress> addresses = {{2, address.s_addr, 24, false, address.s_addr}};

    const RootFiles files(root.Path());
    LeaseCandidates candidates(links, addresses, now);
    SystemBus systemBus(files);
    // The sockets come from the case and not from the kernel. The lambda refers to the local
    // vector, which outlives processes.
    DhcpClientProcesses processes(files, systemBus, [&] { return std::optional(sockets); });
    ReadDhcpcd(files, candidates, links, {});
    // Worked out after ReadDhcpcd, because it depends on the candidates found so far, and before
    // the two readers that receive it. Moved further up, it would not take dhcpcd's leases into
    // account.
    const bool linkInQuestion = AnyLinkInQuestion(links, addresses, candidates);
    ReadConnmanServices(files, links, candidates, processes, systemBus, linkInQuestion);
    MarkRunningUdhcpcs(files, candidates, processes, linkInQuestion);
    return candidates.For(2);
}

TEST(DhcpClientFiles, TellWhatIsTrueOfALinkNow) {
    using namespace std::string_literals;
    const Bytes lease = Reply({192, 0, 2, 68}, kAck + Octets({54, 4, 192, 0, 2, 1, 51, 4, 0, 0, 2, 88, 6, 4, 192, 0, 2,
                                                                53, 255}));
    // A complete reply too, so that its address, which eth0 does not have, is what rules it out.
    const Bytes otherAddress = Reply({192, 0, 2, 99}, kAck + Octets({54, 4, 192, 0, 2, 1, 255}));
    const std::pair<std::string, std::string> connmand = {"bus-owner/net.connman", "0"};
    // The file is empty because its presence is what matters: without a udhcpc script the sockets
    // are not asked for, as one case checks.
    const std::pair<std::string, std::string> udhcpcScript = {"etc/udhcpc/default.script", ""};
    const std::string connmanDhcp = "[ethernet_02fc00000002_cable]\nIPv4.method=dhcp\n";
    const Told leased{true, "192.0.2.1", {"192.0.2.53"}};
    // A client runs but no lease is known: enabled, with nothing else to tell.
    const Told running{true, "", {}};
    const std::vector<ClientCase> cases = {
        {"dhcpcd lease", {{"var/lib/dhcpcd/eth0.lease", lease}}, leased},
        {"dhcpcd lease, expired", {{"var/lib/dhcpcd/eth0.lease", lease}}, {}, 601},
        {"dhcpcd lease of an address the link does not have", {{"var/lib/dhcpcd/eth0.lease", otherAddress}}, {}},
        {"dhcpcd lease of a wireless network: which link has its address",
         {{"var/lib/dhcpcd/eth0-Home-Net.lease", lease}}, leased},
        {"dhcpcd lease cut short", {{"var/lib/dhcpcd/eth0.lease", lease.substr(0, lease.size() - 1)}}, {}},
        {"dhcpcd IPv6 lease", {{"var/lib/dhcpcd/eth0.lease6", lease}}, {}},
        {"dhcpcd runs, no lease yet",
         {{"run/dhcpcd/eth0-4.pid", "30\n"}, {"proc/30/comm", "dhcpcd\n"}}, running},
        {"dhcpcd runs; its hook state names the lease's name servers (what a normal user can read)",
         {{"run/dhcpcd/eth0-4.pid", "30\n"}, {"proc/30/comm", "dhcpcd\n"},
          {"run/dhcpcd/hook-state/resolv.conf/eth0.dhcp", "nameserver 192.0.2.53\n"}},
         {true, "", {"192.0.2.53"}}},
        {"dhcpcd runs with a lease: the lease's facts, not a mix",
         {{"run/dhcpcd/eth0-4.pid", "30\n"}, {"proc/30/comm", "dhcpcd\n"}, {"var/lib/dhcpcd/eth0.lease", lease},
          {"run/dhcpcd/hook-state/resolv.conf/eth0.dhcp", "nameserver 192.0.2.54\n"}},
         leased},
        {"dhcpcd's hook state without dhcpcd",
         {{"run/dhcpcd/hook-state/resolv.conf/eth0.dhcp", "nameserver 192.0.2.53\n"}}, {}},
        {"dhcpcd pid file of a process that is gone",
         {{"run/dhcpcd/eth0-4.pid", "30\n"}, {"proc/30/comm", "bash\n"}}, {}},
        {"dhcpcd pid file, the process in another network namespace",
         {{"run/dhcpcd/eth0.pid", "30\n"}, {"proc/30/comm", "dhcpcd\n"}, {"proc/30/ns/net", "theirs"},
          {"proc/thread-self/ns/net", "ours"}}, {}},
        {"dhcpcd for IPv6 only", {{"run/dhcpcd/eth0-6.pid", "30\n"}, {"proc/30/comm", "dhcpcd\n"}}, {}},
        {"ConnMan, DHCP service with its last address and name servers",
         {connmand, {"var/lib/connman/ethernet_02fc00000002_cable/settings",
                     connmanDhcp + "IPv4.DHCP.LastAddress=192.0.2.68\nNameservers=192.0.2.99;2001:db8::1;\n"}},
         {true, "", {"192.0.2.99"}}},
        {"ConnMan, DHCP service without an address yet",
         {connmand, {"var/lib/connman/ethernet_02fc00000002_cable/settings", connmanDhcp}}, running},
        {"ConnMan, DHCP service while ConnMan does not run",
         {{"var/lib/connman/ethernet_02fc00000002_cable/settings", connmanDhcp}}, {}},
        {"ConnMan, manual service",
         {connmand, {"var/lib/connman/ethernet_02fc00000002_cable/settings",
                     "[ethernet_02fc00000002_cable]\nIPv4.method=manual\n"}}, {}},
        {"ConnMan, a wireless service whose last address is elsewhere",
         {connmand, {"var/lib/connman/wifi_02fc00000002_486f6d65_managed_psk/settings",
                     "[wifi_02fc00000002_486f6d65_managed_psk]\nIPv4.method=dhcp\nIPv4.DHCP.LastAddress=10.0.0.7\n"}},
         {}},
        {"ConnMan, the service of another MAC address",
         {connmand, {"var/lib/connman/ethernet_02fc00000003_cable/settings", connmanDhcp}}, {}},
        {"udhcpc by ifupdown's pid file",
         {{"run/udhcpc.eth0.pid", "50\n"}, {"proc/50/comm", "udhcpc\n"}}, running},
        {"udhcpc by its socket, root's",
         {udhcpcScript, {"socket/2", "0"}}, running},
        {"udhcpc by its socket, busybox's own script folder",
         {{"usr/share/udhcpc/default.script", ""}, {"socket/2", "0"}}, running},
        {"sockets not asked for without a udhcpc script",
         {{"socket/2", "0"}}, {}},
        {"udhcpc of another link", {udhcpcScript, {"socket/3", "0"}}, {}},
        {"a socket of another user", {udhcpcScript, {"socket/2", "1000"}}, {}},
    };
    // Read once for all cases. ReadClients dates the files from this value and also judges the
    // leases by it, so a file's age stays what the case says, however long the cases before it
    // took.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch()).count();
    for (const ClientCase& c : cases) {
        const LinkDhcp dhcp = ReadClients(c, now);
        EXPECT_EQ(dhcp.enabled, c.eth0.enabled) << c.what;
        EXPECT_EQ(dhcp.server, c.eth0.server) << c.what;
        EXPECT_EQ(dhcp.dns, c.eth0.dns) << c.what;
    }
}

}  // namespace
}  // namespace varnholt

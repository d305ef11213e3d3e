// The readers of lease, resolver and device files on small fixture roots.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if_arp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "dhclient.h"
#include "networkmanager.h"
#include "sources/linux/device/device.h"
#include "sources/linux/dhcp/lease_index.h"
#include "sources/linux/dns/resolver.h"
#include "sources/linux/system/network_namespace.h"
#include "testing/fixture_processes.h"
#include "testing/temp_root.h"

namespace varnholt {
namespace {

// Links by index and name, as the kernel's link dump gives them.
std::vector<KernelLink> Links(std::initializer_list<std::pair<std::uint32_t, std::string>> links) {
    std::vector<KernelLink> result;
    for (const auto& [index, name] : links) {
        KernelLink link;
        link.index = index;
        // The name goes in through the setter and not by assignment, so the link holds it in the
        // form in which the readers get it back from Name().
        link.SetName(name);
        result.push_back(link);
    }
    return result;
}

// Addresses of links, by index: (index, "192.0.2.10").
std::vector<KernelAddress> Addresses(std::initializer_list<std::pair<std::uint32_t, const char*>> addresses) {
    std::vector<KernelAddress> result;
    for (const auto& [index, dotted] : addresses) {
        KernelAddress address;
        address.index = index;
        // Stores the address in network byte order, as the kernel's messages carry it. The result
        // is not checked, so the fixtures must pass well-formed dotted addresses.
        inet_pton(AF_INET, dotted, &address.address);
        // On a link that is not point-to-point the kernel gives the same address for both ends, so
        // the fixture does too.
        address.peer = address.address;
        address.prefixLength = 24;
        result.push_back(address);
    }
    return result;
}

using testing::TempRoot;
using Texts = std::vector<std::string>;

// 2026-12-16 06:00:00 UTC: when the tests weigh leases.
constexpr std::int64_t kNow = 1797400800;

// Sits between the client's name and the interface in NetworkManager's lease file names, and ties
// a device's state to its connection profile. Its own dashes make it harder to find where the
// interface name begins.
constexpr char kUuid[] = "0f2c5c1e-1111-2222-3333-444455556666";

// Swaps the first occurrence of `from` and leaves later ones. When there is none, the test fails
// and the text comes back unchanged, so a case cannot pass by accident on a text that was not
// altered.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // EXPECT_NE records the failure but goes on, and replace() at npos would throw, so the
    // position is checked again.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// One file of a fixture, its path relative to the temporary root and without a leading slash.
struct File {
    std::string path;
    std::string text;
    int hoursOld = 0;  // when it was last written
};

// The files of one machine and what the index must say of the link asked about. Where `found` is
// false, the server and name servers are expected to be empty, so nothing of a refused lease may
// leak out.
struct LeaseCase {
    const char* what;
    std::vector<File> files;
    bool found;
    std::string server;
    Texts dns;
};

// Every case asks for the lease of link 3 named "eth-lan".
TEST(LinuxLeases, ReadsEveryClientsFiles) {
    // Three blocks: one for the link without an address, the one that must win, and one for
    // another link. The second block's domain name holds ';' and '}' inside quotes, so a reader
    // that ignored quotes would end the block early and lose the name servers after it.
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
    // Adds whole blocks until the text is longer than 1 MiB, so its start falls outside the part
    // that is read.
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
    // The cases go through the clients' files in turn: networkd, NetworkManager with its internal
    // client, with dhclient and its device state, and dhclient's own databases. They end with two
    // clients at once and with broken input. IPv6 name servers are dropped from the lists, and a
    // lease without an address does not count even where it names a server.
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
        {"NetworkManager internal client",
         {{std::string("var/lib/NetworkManager/internal-") + kUuid + "-eth-lan.lease", "ADDRESS=192.0.2.10\n"}},
         true, "", {}},
        {"NetworkManager internal client, two connections' leases: the newer counts",
         {{"var/lib/NetworkManager/internal-9a1b2c3d-4444-5555-6666-777788889999-eth-lan.lease",
           "ADDRESS=192.0.2.10\nSERVER_ADDRESS=192.0.2.1\nDNS=192.0.2.53\n", 1},
          {std::string("var/lib/NetworkManager/internal-") + kUuid + "-eth-lan.lease",
           "ADDRESS=192.0.2.10\nSERVER_ADDRESS=192.0.2.2\nDNS=192.0.2.54\n"}},
         true, "192.0.2.2", {"192.0.2.54"}},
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
        TempRoot root;
        for (const File& file : c.files) {
            root.Write(file.path, file.text);
            // Zero leaves the time of writing as it is, which makes the file one of the newest in
            // the case.
            if (file.hoursOld == 0) continue;
            std::filesystem::last_write_time(root.Path() + "/" + file.path,
                                             std::filesystem::file_time_type::clock::now() -
                                                 std::chrono::hours(file.hoursOld));
        }
        const RootFiles files(root.Path());
        const auto managers = testing::ManagersRunOn(root);
        const auto links = Links({{3, "eth-lan"}, {4, "eth-other"}});
        const auto addresses = Addresses({{3, "192.0.2.10"}, {3, "192.0.2.77"}, {4, "192.0.2.99"}});
        // The index is built anew for each case, from that case's files, and asked about one link.
        const LinkDhcp lease = LeaseIndex(files, links, addresses, kNow).For(3);
        EXPECT_EQ(lease.enabled, c.found);
        EXPECT_EQ(lease.server, c.server);
        EXPECT_EQ(lease.dns, c.dns);
    }
}

// What a DHCPv6 server sends is stored verbatim, quoted, in the lease6
// blocks of dhclient -6's database (this one as dhclient 4.4 wrote it): no
// text in it, nor a block within another, nor a comment, is an IPv4 lease.
TEST(LinuxLeases, OnlyTopLevelLeaseBlocksAreIpv4Leases) {
    const std::string planted =
        "lease {interface eth-lan; fixed-address 192.0.2.10; option dhcp-server-identifier 203.0.113.66; "
        "option domain-name-servers 203.0.113.53;}";
    // The planted text sits in the quoted boot file URL. The "x;" before it would end a statement
    // for a reader that did not heed the quotes, and the '}' at its end would then close a block.
    const std::string lease6 =
        "default-duid \"\\000\\001\\000\\0012\\264\\002\\015\\2228\\214t\\011<\";\n"
        "lease6 {\n"
        "  interface \"eth-lan\";\n"
        "  ia-na 8c:74:09:3c {\n"
        "    starts 1797342606;\n"
        "    renew 3600;\n"
        "    rebind 6300;\n"
        "    iaaddr 2001:db8:17::14c {\n"
        "      starts 1797342606;\n"
        "      preferred-life 7200;\n"
        "      max-life 7500;\n"
        "    }\n"
        "  }\n"
        "  option dhcp6.client-id 0:1:0:1:32:b4:2:d:92:38:8c:74:9:3c;\n"
        "  option dhcp6.server-id 0:1:0:1:32:b4:2:d:4a:58:cc:e7:a7:ac;\n"
        "  option dhcp6.bootfile-url \"x;" + planted + "\";\n"
        "  option dhcp6.status-code success \"success\";\n"
        "}\n";
    const std::string ipv4Lease =
        "lease {\n  interface \"eth-lan\";\n  fixed-address 192.0.2.10;\n  option dhcp-server-identifier 192.0.2.1;\n"
        "  option domain-name \"x;" + planted + "\";\n}\n";
    struct Case {
        const char* what;
        std::string text;
        bool found;
        std::string server;
    };
    // In the second case the string has escaped quotes around its content, so a reader that took
    // \" for the end of the string would see the planted block as bare text. The last case puts
    // the same block bare at the top level, where it must count: that proves the block is well
    // formed and that the other cases refuse it for where it stands.
    const std::vector<Case> cases = {
        {"a DHCPv6 server's text in a lease6 block", lease6, false, ""},
        {"the same text with quotes of its own",
         Replaced(lease6, "\"x;" + planted + "\"", "\"\\\"x;" + planted + "\\\"\""), false, ""},
        {"a lease block within another block",
         "lease6 {\n  interface \"eth-lan\";\n  ia-na 1 {\n    " + planted + "\n  }\n}\n", false, ""},
        {"a lease block in a comment", "# " + planted + "\n", false, ""},
        {"a DHCPv4 server's text in a lease block", ipv4Lease, true, "192.0.2.1"},
        {"an IPv4 lease after a lease6 block", lease6 + ipv4Lease, true, "192.0.2.1"},
        {"an unquoted top-level lease block", planted + "\n", true, "203.0.113.66"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        // The name says dhclient6, yet the last cases expect IPv4 leases to be found in it. So the
        // kind of block decides what is a lease, not the name of the file.
        root.Write("var/lib/dhcp/dhclient6.leases", c.text);
        const RootFiles files(root.Path());
        const LinkDhcp lease =
            LeaseIndex(files, Links({{3, "eth-lan"}}), Addresses({{3, "192.0.2.10"}}), kNow).For(3);
        EXPECT_EQ(lease.enabled, c.found);
        EXPECT_EQ(lease.server, c.server);
        // Name servers are expected just for the bare planted block, the one found lease whose
        // server is not 192.0.2.1. The IPv4 lease of the fixture names none.
        EXPECT_EQ(lease.dns, c.found && c.server != "192.0.2.1" ? Texts{"203.0.113.53"} : Texts{});
    }
}

// A dhclient string escapes '"' and '\' as \" and \\, may give any byte as
// \ooo (octal) or \xhh, and a backslash before any other character stands
// for that character. An interface is matched by the name that the string
// stands for.
TEST(LinuxLeases, MatchesDhclientInterfacesByTheNameTheirStringStandsFor) {
    struct Case {
        std::string written;  // between the quotes of `interface "...";`
        std::string name;     // the link's name
    };
    // In "lan\0011" the octal escape takes exactly three digits: \001 is the byte 1 and the last
    // '1' is a plain character, so the name has five bytes. The C++ literal beside it is read the
    // same way. \x61 is 'a', and the backslash in \lan simply falls away.
    const std::vector<Case> cases = {
        {R"(lan\"1)", "lan\"1"},
        {R"(lan\\1)", "lan\\1"},
        {R"(\"lan\\\")", "\"lan\\\""},
        {R"(lan\0011)", "lan\0011"},
        {R"(l\x61n)", "lan"},
        {R"(\lan)", "lan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        TempRoot root;
        // The case's text goes between the quotes as it is, so the escapes reach the parser
        // unchanged.
        root.Write("var/lib/dhcp/dhclient.leases",
                   "lease {\n  interface \"" + c.written +
                       "\";\n  fixed-address 192.0.2.10;\n  option dhcp-server-identifier 192.0.2.5;\n}\n");
        const RootFiles files(root.Path());
        // The link gets the decoded name. The lease is found only if the parser decodes the string
        // before it compares; comparing the written text would miss in each of these cases.
        const LinkDhcp lease = LeaseIndex(files, Links({{5, c.name}}), Addresses({{5, "192.0.2.10"}}), kNow).For(5);
        EXPECT_TRUE(lease.enabled);
        EXPECT_EQ(lease.server, "192.0.2.5");
    }
}

// A name is split into the client, an optional connection UUID and the interface. A file that is
// no IPv4 lease file gives kNone and an empty interface.
TEST(LinuxLeases, NamesNetworkManagerLeaseFiles) {
    struct Case {
        std::string file;
        LeaseFormat format;
        std::string interface;
    };
    // "wl-p2p-0" has dashes of its own, so the name cannot be cut at the last dash; it is what
    // remains after the UUID. "dhclient-eth1.lease" has no UUID and still counts. The internal
    // client's files get kNetworkd, the format of networkd's leases, while "dhclient6-" is refused
    // as DHCPv6 and "internal-.lease" because no interface is left.
    const std::vector<Case> cases = {
        {std::string("internal-") + kUuid + "-eth0.lease", LeaseFormat::kNetworkd, "eth0"},
        {std::string("dhclient-") + kUuid + "-wl-p2p-0.lease", LeaseFormat::kDhclient, "wl-p2p-0"},
        {"dhclient-eth1.lease", LeaseFormat::kDhclient, "eth1"},
        {std::string("dhclient6-") + kUuid + "-eth0.lease", LeaseFormat::kNone, ""},
        {"dhclient-eth0.conf", LeaseFormat::kNone, ""},
        {"internal-.lease", LeaseFormat::kNone, ""},
        {"NetworkManager.state", LeaseFormat::kNone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const LeaseFileName name = NetworkManagerLeaseFile(c.file);
        EXPECT_EQ(name.format, c.format);
        EXPECT_EQ(name.interface, c.interface);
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
    // Must equal the amount that is read from the end of a database. With another size the window
    // would no longer begin at the lease, and the case would lose its point without failing.
    constexpr std::size_t kWindow = 1024 * 1024;
    std::string database;
    for (int i = 0; i < 3; ++i) database += DhclientBlock("lan0", "192.0.2.5", "192.0.2.1");
    // The one lease of lan0 inside the window, at its very first byte. A reader that always threw
    // away the first block of a cut file, as possibly incomplete, would find no lease for the
    // link.
    std::string window = DhclientBlock("lan0", "192.0.2.5", "192.0.2.2");
    const std::string other = DhclientBlock("eth9", "198.51.100.9", "198.51.100.1");
    while (window.size() + other.size() + 64 < kWindow) window += other;
    // Fills the window to exactly 1 MiB with one comment line: '#', the x's and the newline add up
    // to kWindow minus the size so far. The loop above stops with more than 64 bytes to spare, so
    // the subtraction of 2 cannot wrap around.
    window += "#" + std::string(kWindow - window.size() - 2, 'x') + "\n";
    return database + window;
}

// Files outlive their leases: a lease counts only while its address is on
// the link and it has not expired, and of several true ones the newest.
// Every case asks about link 3 "lan0", whose one address is 192.0.2.5; the
// time is kNow (2026-12-16 06:00:00 UTC).
TEST(LinuxLeases, CountOnlyWhileTrue) {
    // The internal client's file for lan0, in networkd's format.
    const std::string nmInternal = std::string("var/lib/NetworkManager/internal-") + kUuid + "-lan0.lease";
    // Wraps a date in an expire statement, to be passed as `more` to DhclientBlock. dhclient
    // writes the weekday's number before the date, or "epoch" and seconds, or "never".
    const auto expiring = [](const std::string& date) { return "  expire " + date + ";\n"; };
    // The end is exclusive: a lease that ends at 1797400800, which is kNow itself, no longer
    // counts, while one that ends at 1797400801 does. An expiry that cannot be read, such as month
    // 13, makes the lease not count rather than last for ever. Two databases are given in both
    // orders, so the later expiry must win whichever file is read first. A later block in the same
    // file does not win when its address is not on the link.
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
        {"dhclient lease that never expires",
         {{"var/lib/dhcp/dhclient.leases", DhclientBlock("lan0", "192.0.2.5", "192.0.2.1", expiring("never"))}},
         true, "192.0.2.1", {"192.0.2.13"}},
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
        // The ages in `hoursOld` are not applied here; no case of this table sets one, as expiry
        // and address decide.
        for (const File& file : c.files) root.Write(file.path, file.text);
        const auto managers = testing::ManagersRunOn(root);
        const auto links = Links({{3, "lan0"}, {4, "eth9"}});
        const auto addresses = Addresses({{3, "192.0.2.5"}, {4, "198.51.100.9"}});
        const LinkDhcp lease = LeaseIndex(RootFiles(root.Path()), links, addresses, kNow).For(3);
        EXPECT_EQ(lease.enabled, c.found);
        EXPECT_EQ(lease.server, c.server);
        // Comparing the name servers as well as the server shows that both come from the same
        // lease.
        EXPECT_EQ(lease.dns, c.dns);
    }
}

// Where a client runs DHCP on a link without a lease (no server answered
// yet), the link is DHCP-enabled, with no server or name servers. Link 3
// "lan0" has no address.
TEST(LinuxLeases, DhcpConfiguredWithoutALeaseIsEnabled) {
    // What networkd keeps for a link it manages, with the absolute path of the .network file that
    // applies. The file itself is written below the temporary root, so the path has to be looked
    // up there and not on the machine that runs the test.
    const std::string linkState = "ADMIN_STATE=configuring\nNETWORK_FILE=/etc/systemd/network/lan.network\n";
    // The connection's settings and the device's state are separate files; the UUID in both joins
    // them.
    const std::string profile = "etc/NetworkManager/system-connections/lan.nmconnection";
    const std::string profileText = std::string("[connection]\nid=lan\nuuid=") + kUuid + "\ntype=ethernet\n";
    // Says which connection is active on the device. The profile's IPv4 method counts only if its
    // UUID is the one named here, as the case with "other" shows.
    const std::string device = std::string("[device]\nmanaged=true\nconnection-uuid=") + kUuid + "\n";
    struct Case {
        const char* what;
        std::vector<File> files;
        bool enabled;
    };
    // For networkd the DHCP key must stand in [Network] and cover IPv4, and a drop-in overrides
    // the main file. For NetworkManager the active profile must have the IPv4 method auto. For
    // dhclient a pid file named after the link is not enough: the process must exist, be called
    // dhclient and run in the same network namespace, since pid files outlive their process and
    // pids are used again.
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
        // Collects the paths while writing, since the helper below takes the list of files the
        // case itself provides.
        for (const File& file : c.files) {
            root.Write(file.path, file.text);
            written.push_back(file.path);
        }
        testing::CompleteFixtureProcesses(root, written);
        const auto managers = testing::ManagersRunOn(root);
        // The link has no addresses, so no lease can count for it. Whatever makes it enabled must
        // come from the client's configuration or from a running process.
        const LinkDhcp dhcp = LeaseIndex(RootFiles(root.Path()), Links({{3, "lan0"}}), {}, kNow).For(3);
        EXPECT_EQ(dhcp.enabled, c.enabled);
        // Expected to be empty in the enabled cases too. The last one has an expired lease file
        // with a server and a name server, and neither may show up although DHCP is on.
        EXPECT_EQ(dhcp.server, "");
        EXPECT_EQ(dhcp.dns, Texts{});
    }

    // Links that share a .network file are each DHCP-enabled by it.
    TempRoot root;
    // Both links' states name the same lan.network, so the setting read from that file has to
    // reach each link and not only the first one that names it.
    root.Write("run/systemd/netif/links/3", linkState);
    root.Write("run/systemd/netif/links/4", linkState);
    root.Write("etc/systemd/network/lan.network", "[Network]\nDHCP=yes\n");
    const auto managers = testing::ManagersRunOn(root);
    const LeaseIndex shared(RootFiles(root.Path()), Links({{3, "lan0"}, {4, "lan1"}}), {}, kNow);
    EXPECT_TRUE(shared.For(3).enabled);
    EXPECT_TRUE(shared.For(4).enabled);
}

TEST(LinuxResolver, PicksTheServersOfLinkAndSystem) {
    // `system` is what resolv.conf leads to for the whole machine, `link3` what resolved keeps for
    // that one link.
    struct Case {
        const char* what;
        std::vector<File> files;
        Texts system;
        Texts link3;  // empty: the link has none of its own
    };
    const std::vector<Case> cases = {
        {"resolv.conf in order, IPv4 only",
         {{"etc/resolv.conf",
           "# nameserver 192.0.2.1\nsearch example\nnameserver 192.0.2.53\nnameserver 2001:db8::53\n"
           "nameserver\t198.51.100.1 # upstream\nnameservers 192.0.2.9\nnameserver 300.1.1.1\n"}},
         {"192.0.2.53", "198.51.100.1"}, {}},
        {"only the resolved stub: its upstream servers",
         {{"etc/resolv.conf", "nameserver 127.0.0.53\noptions edns0 trust-ad\n"},
          {"run/systemd/resolve/resolv.conf", "nameserver 192.0.2.1\nnameserver 192.0.2.2\n"}},
         {"192.0.2.1", "192.0.2.2"}, {}},
        {"the stub without an upstream file", {{"etc/resolv.conf", "nameserver 127.0.0.53\n"}}, {"127.0.0.53"}, {}},
        {"the stub beside another server stays",
         {{"etc/resolv.conf", "nameserver 127.0.0.53\nnameserver 192.0.2.3\n"},
          {"run/systemd/resolve/resolv.conf", "nameserver 192.0.2.1\n"}},
         {"127.0.0.53", "192.0.2.3"}, {}},
        {"resolved's servers of one link",
         {{"run/systemd/resolve/netif/3",
           "# This is private data.\nLLMNR=yes\nSERVERS=192.0.2.7 192.0.2.8:53#dns.example fe80::1%3\n"},
          {"run/systemd/resolve/netif/4", "SERVERS=192.0.2.99\n"}},
         {}, {"192.0.2.7", "192.0.2.8"}},
        {"older resolved state: DNS=", {{"run/systemd/resolve/netif/3", "DNS=192.0.2.5\n"}}, {}, {"192.0.2.5"}},
        {"no files", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        for (const File& file : c.files) root.Write(file.path, file.text);
        const RootFiles files(root.Path());
        // Only link 3 is asked for, though one case also has a file for link 4.
        const ResolverIndex resolver(files, Links({{3, "eth-lan"}}));
        EXPECT_EQ(resolver.SystemServers(), c.system);
        const Texts* link = resolver.LinkServers(3);
        // A null pointer means that the link has no servers of its own; it is compared as an empty
        // list, so a case need not tell the two apart.
        EXPECT_EQ(link ? *link : Texts{}, c.link3);
        EXPECT_EQ(resolver.LinkServers(4), nullptr) << "link 4 is not asked for";
    }
}

// What the C library's resolver takes from resolv.conf: "nameserver" at the
// start of the line, the address as inet_aton reads it (or IPv6) and nothing
// glued to it, the first three valid entries.
TEST(LinuxResolver, ReadsResolvConfAsTheCLibraryDoes) {
    struct Case {
        std::string text;
        Texts servers;
    };
    const std::vector<Case> cases = {
        {"nameserver 10.1\n", {"10.0.0.1"}},
        {"nameserver 10.1.2\n", {"10.1.0.2"}},
        {"nameserver 0x0a.0.0.1\n", {"10.0.0.1"}},
        {"nameserver 012.0.0.1\n", {"10.0.0.1"}},
        {"nameserver 167772161\n", {"10.0.0.1"}},
        {"nameserver 192.0.2.1 # a comment\n", {"192.0.2.1"}},
        {"nameserver\t \t192.0.2.1\tmore\n", {"192.0.2.1"}},
        {std::string("nameserver 192.0.2.1\0junk\n", 27), {"192.0.2.1"}},
        {"nameserver 192.0.2.1", {"192.0.2.1"}},
        // Not an address to the resolver.
        {"nameserver 08.1.1.1\nnameserver 1.2.3.4.5\nnameserver 1.2.3.256\nnameserver 10.0x1000000\n", {}},
        {"nameserver 192.0.2.1#dns.example\nnameserver 192.0.2.2:53\nnameserver 192.0.2.3;\n", {}},
        {"nameserver 192.0.2.1\r\n", {}},
        {"nameserver\nnameserver \n nameserver 192.0.2.1\n\tnameserver 192.0.2.2\n", {}},
        {"NAMESERVER 192.0.2.1\n#nameserver 192.0.2.2\n;nameserver 192.0.2.3\n", {}},
        // The first three valid entries count, IPv6 ones among them.
        {"nameserver 192.0.2.1\nnameserver 192.0.2.2\nnameserver 192.0.2.3\nnameserver 192.0.2.4\n",
         {"192.0.2.1", "192.0.2.2", "192.0.2.3"}},
        {"nameserver 2001:db8::1\nnameserver fe80::1%eth0\nnameserver 192.0.2.1\nnameserver 192.0.2.2\n",
         {"192.0.2.1"}},
        {"nameserver 2001:db8::zz\nnameserver %eth0\nnameserver bad\n"
         "nameserver 192.0.2.1\nnameserver 192.0.2.2\nnameserver 192.0.2.3\n",
         {"192.0.2.1", "192.0.2.2", "192.0.2.3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The parser is called on the text itself, without files, so these results do not involve
        // the stub rule or the read limit.
        EXPECT_EQ(ParseResolvConf(c.text), c.servers);
    }
}

// resolv.conf is read whole; no cut line is ever parsed, not even one cut
// by the limit far above any real file.
TEST(LinuxResolver, ReadsTheWholeResolvConfAndNoCutLine) {
    struct Case {
        std::size_t lineStart;  // where "nameserver 192.0.2.123" begins: 21 bytes before a limit
        Texts servers;
    };
    const std::vector<Case> cases = {
        {64 * 1024 - 21, {"192.0.2.123", "192.0.2.124"}},
        {RootFiles::kFileLimit - 21, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineStart);
        std::string text;
        // Fills the text with comment lines of 100 bytes: '#', 98 x's and a newline. The last line
        // is shorter, so that the text ends exactly at lineStart; for 65515 bytes that is 655 full
        // lines and one of 15 bytes.
        while (text.size() < c.lineStart) {
            const std::size_t comment = std::min<std::size_t>(c.lineStart - text.size() - 2, 98);
            text.append("#").append(comment, 'x').append("\n");
        }
        // A single byte left over could not hold '#' and a newline, and the loop would run past
        // the mark. The test stops here in that case, since the limit would no longer fall inside
        // the address.
        ASSERT_EQ(text.size(), c.lineStart);
        text += "nameserver 192.0.2.123\nnameserver 192.0.2.124\n";
        TempRoot root;
        root.Write("etc/resolv.conf", text);
        const ResolverIndex resolver(RootFiles(root.Path()), {});
        EXPECT_EQ(resolver.SystemServers(), c.servers);
    }
}

// In another network namespace than the network managers' the files they
// name by interface index are left unread; files named by interface name
// and resolv.conf are still read.
TEST(LinuxNamespaceFiles, IndexedFilesAreIgnoredWhenTheyDescribeOtherLinks) {
    // Lays out files of both kinds for one link: lease, device state, resolver and udev files
    // named by the index 3, and a driver link named by the interface. Each reader is then asked
    // with the indexed files read and ignored.
    TempRoot root;
    root.Write("run/systemd/netif/leases/3", "ADDRESS=192.0.2.10\nSERVER_ADDRESS=192.0.2.1\nDNS=192.0.2.53\n");
    root.Write("run/NetworkManager/devices/3", "[dhcp4]\ndhcp_server_identifier=192.0.2.9\n");
    root.Write("run/systemd/resolve/netif/3", "SERVERS=192.0.2.7\n");
    root.Write("run/udev/data/n3", "E:ID_VENDOR_FROM_DATABASE=Host\nE:ID_MODEL_FROM_DATABASE=Card\n");
    // The driver's name is the last part of the link's target; the target itself need not exist
    // below the root.
    root.Symlink("sys/class/net/eth-lan/device/driver", "../../../../bus/pci/drivers/e1000");
    root.Write("etc/resolv.conf", "nameserver 192.0.2.99\n");
    const RootFiles files(root.Path());

    const auto links = Links({{3, "eth-lan"}});
    const auto addresses = Addresses({{3, "192.0.2.10"}});
    EXPECT_EQ(LeaseIndex(files, links, addresses, kNow, IndexedFiles::kRead).For(3).server, "192.0.2.1");
    // The networkd lease is still there and still true for the address, but index 3 may mean
    // another link in the managers' namespace, so it must not count.
    EXPECT_FALSE(LeaseIndex(files, links, addresses, kNow, IndexedFiles::kIgnore).For(3).enabled);
    // Written only now, so that the check above had nothing but indexed files to go by. The next
    // LeaseIndex is a new one and finds the database, which names its link by interface.
    root.Write("var/lib/dhcp/dhclient.leases",
               "lease {\n  interface \"eth-lan\";\n  fixed-address 192.0.2.10;\n"
               "  option dhcp-server-identifier 192.0.2.2;\n}\n");
    EXPECT_EQ(LeaseIndex(files, links, addresses, kNow, IndexedFiles::kIgnore).For(3).server, "192.0.2.2");

    const ResolverIndex resolver(files, Links({{3, "eth-lan"}}), IndexedFiles::kIgnore);
    EXPECT_EQ(resolver.LinkServers(3), nullptr);
    EXPECT_EQ(resolver.SystemServers(), Texts{"192.0.2.99"});
    // Without a third argument the indexed files are read; the null result above therefore comes
    // from the rule and not from a missing file.
    EXPECT_NE(ResolverIndex(files, Links({{3, "eth-lan"}})).LinkServers(3), nullptr);

    // The udev record is named by index and the driver by interface name. With indexed files
    // ignored, the description falls back from the database's "Host Card" to the driver's "e1000"
    // instead of becoming empty.
    EXPECT_EQ(DeviceLookup(files).For(3, "eth-lan", ARPHRD_ETHER, "", true).description, "Host Card");
    EXPECT_EQ(DeviceLookup(files, IndexedFiles::kIgnore).For(3, "eth-lan", ARPHRD_ETHER, "", true).description,
              "e1000");

    // Without a proc folder below the root the namespaces cannot be
    // compared: the files are read.
    EXPECT_EQ(NetworkNamespaceOfInit(files), NamespaceMatch::kUnknown);
    // Only a known mismatch turns the indexed files off. When the namespaces cannot be compared
    // they are read, as on a machine where they match.
    EXPECT_EQ(IndexedFilesFor(NamespaceMatch::kUnknown), IndexedFiles::kRead);
    EXPECT_EQ(IndexedFilesFor(NamespaceMatch::kSame), IndexedFiles::kRead);
    EXPECT_EQ(IndexedFilesFor(NamespaceMatch::kOther), IndexedFiles::kIgnore);
}

// Whether the namespaces match is found out only when a file named by
// index is there to be read, and then once for all readers that share it.
TEST(LinuxNamespaceFiles, TheRuleForIndexedFilesIsSettledOnlyWhenAFileAsks) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> files;
        int settled;
    };
    // A count of 0 shows that the question is put off until a file of a link in the list exists:
    // the lease file of link 9, which is not in the list, does not raise it. Two files of link 3
    // for two different readers still give 1.
    const std::vector<Case> cases = {
        {"no file named by index", {}, 0},
        {"a lease and a resolver file of the link",
         {{"run/systemd/netif/leases/3", "ADDRESS=192.0.2.10\n"}, {"run/systemd/resolve/netif/3", "SERVERS=192.0.2.7\n"}},
         1},
        {"only files of links that are not there", {{"run/systemd/netif/leases/9", "ADDRESS=192.0.2.10\n"}}, 0},
        {"a udev record of the link", {{"run/udev/data/n3", "E:ID_MODEL_FROM_DATABASE=Card\n"}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        for (const auto& [path, text] : c.files) root.Write(path, text);
        const RootFiles files(root.Path());
        int settled = 0;
        // The rule is built from a function that counts its calls and answers kIgnore. Since the
        // answer is to ignore, the readers below must find nothing even where the case wrote a
        // file for the link.
        const IndexedFilesRule rule([&] {
            ++settled;
            return IndexedFiles::kIgnore;
        });
        const auto links = Links({{3, "eth-lan"}});

        EXPECT_FALSE(LeaseIndex(files, links, Addresses({{3, "192.0.2.10"}}), kNow, rule).For(3).enabled);
        EXPECT_EQ(ResolverIndex(files, links, rule).LinkServers(3), nullptr);
        EXPECT_EQ(DeviceLookup(files, rule).For(3, "eth-lan", ARPHRD_ETHER, "", true).description, "");
        // Checked after the three readers have used the same rule, so the count covers them
        // together.
        EXPECT_EQ(settled, c.settled);
    }
}

// The wireless flag changes the result for ARPHRD_ETHER from 6 to 71, because the kernel reports
// wireless links as Ethernet. Several hardware types share a number: the tunnel forms and
// ARPHRD_NONE give 131, both SLIP forms 28, and ARPHRD_INFINIBAND and ARPHRD_CAN give 1.
TEST(LinuxDevice, MapsHardwareTypes) {
    struct Case {
        unsigned arpType;
        bool wireless;
        std::uint32_t type;
    };
    const std::vector<Case> cases = {
        {ARPHRD_ETHER, false, 6},    {ARPHRD_ETHER, true, 71},     {ARPHRD_IEEE80211_RADIOTAP, true, 71},
        {ARPHRD_PPP, false, 23},     {ARPHRD_IEEE802_TR, false, 9}, {ARPHRD_FDDI, false, 15},
        {ARPHRD_SLIP, false, 28},    {ARPHRD_CSLIP6, false, 28},   {ARPHRD_IEEE1394, false, 144},
        {ARPHRD_ATM, false, 37},     {ARPHRD_TUNNEL, false, 131},  {ARPHRD_TUNNEL6, false, 131},
        {ARPHRD_IPGRE, false, 131},  {823 /* IP6GRE */, false, 131}, {ARPHRD_SIT, false, 131},
        {ARPHRD_NONE, false, 131},   {ARPHRD_INFINIBAND, false, 1}, {ARPHRD_CAN, false, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdapterTypeOf(c.arpType, c.wireless), c.type) << "ARPHRD " << c.arpType << " wireless " << c.wireless;
    }
}

TEST(LinuxDevice, DescribesFromHardwareDatabaseThenDriver) {
    TempRoot root;
    // Link 2: database vendor and model. Link 3: only a driver, wireless.
    // Link 4: a software link (a kind, no parent device): its files are not
    // read. Link 5: a hardware link with a kind (CAN) is looked up.
    root.Write("run/udev/data/n2",
               "I:1234\nE:ID_NET_NAME_MAC=enx001122334455\nE:ID_VENDOR_FROM_DATABASE=Intel Corporation\n"
               "E:ID_MODEL_FROM_DATABASE=82540EM Gigabit Ethernet Controller\nG:systemd\n");
    // eth0 has a driver as well as a database entry, so its expected description shows that the
    // database comes first.
    root.Symlink("sys/class/net/eth0/device/driver", "../../../../bus/pci/drivers/e1000");
    // The vendor is present but empty, and there is no model. That must count as no description,
    // so that the driver's name is used instead of an empty text.
    root.Write("run/udev/data/n3", "E:ID_VENDOR_FROM_DATABASE=\n");
    root.Symlink("sys/class/net/wlan0/device/driver", "../../../../bus/pci/drivers/iwlwifi");
    // DEVTYPE=wlan is what marks the link as wireless; its hardware type is given as Ethernet
    // below.
    root.Write("sys/class/net/wlan0/uevent", "DEVTYPE=wlan\nINTERFACE=wlan0\nIFINDEX=3\n");
    root.Symlink("sys/class/net/can0/device/driver", "../../../../bus/usb/drivers/gs_usb");
    // Link 4's record and its uevent would give a description and the wireless mark if they were
    // read, so the empty results for veth0 prove that they are not.
    root.Write("run/udev/data/n4", "E:ID_MODEL_FROM_DATABASE=not to be read\n");
    root.Write("sys/class/net/veth0/uevent", "DEVTYPE=wlan\n");

    const RootFiles files(root.Path());
    const DeviceLookup devices(files);
    const LinkDevice eth0 = devices.For(2, "eth0", ARPHRD_ETHER, "", true);
    EXPECT_EQ(eth0.description, "Intel Corporation 82540EM Gigabit Ethernet Controller");
    EXPECT_FALSE(eth0.wireless);
    // Passes false for the parent device but has no kind, and is looked up. Only a kind together
    // with no parent, as for veth0, leaves the files unread; can0 has a kind and a parent and is
    // looked up too.
    const LinkDevice wlan0 = devices.For(3, "wlan0", ARPHRD_ETHER, "", false);
    EXPECT_EQ(wlan0.description, "iwlwifi");
    EXPECT_TRUE(wlan0.wireless);
    const LinkDevice veth0 = devices.For(4, "veth0", ARPHRD_ETHER, "veth", false);
    EXPECT_EQ(veth0.description, "");
    EXPECT_FALSE(veth0.wireless);
    EXPECT_EQ(devices.For(5, "can0", ARPHRD_CAN, "can", true).description, "gs_usb");
    EXPECT_EQ(devices.For(6, "..", ARPHRD_ETHER, "", true).description, "") << "a name must not walk out of sysfs";
}

// Here an address needs its four decimal parts, unlike in resolv.conf, where the C library's short
// forms count: "1.2.3" is dropped. Spaces and commas separate, empty entries between them give
// nothing, and a port or "#name" after an address is cut off.
TEST(LinuxFiles, ReadsIpv4TextsOnly) {
    EXPECT_EQ(Ipv4List(" 192.0.2.1,198.51.100.2:53  10.0.0.1#name 2001:db8::1 1.2.3 1.2.3.4.5 ,,"),
              (Texts{"192.0.2.1", "198.51.100.2", "10.0.0.1"}));
    // A text far longer than an address gives no value, rather than being cut to something that
    // would fit.
    EXPECT_EQ(Ipv4Text(std::string(4096, '1')), std::nullopt);
}

// Beyond the limit a file gives only its lines that end within it.
TEST(LinuxFiles, ReadsWholeLinesUpToTheLimit) {
    TempRoot root;
    // The lines end at bytes 5, 10 and 17. A limit of 10 or 12 so gives the same two lines, 17
    // gives the whole file, and 4 ends before the first newline and gives nothing.
    root.Write("lines", "0123\n5678\nabcdef\n");
    root.Write("one-line", std::string(100000, 'x'));
    // The slash at the end of the root must not upset the paths built from it.
    const RootFiles files(root.Path() + "/");
    EXPECT_EQ(files.Read("lines", 10), "0123\n5678\n");
    EXPECT_EQ(files.Read("lines", 12), "0123\n5678\n");
    EXPECT_EQ(files.Read("lines", 17), "0123\n5678\nabcdef\n");
    EXPECT_EQ(files.Read("lines", 4), "");
    // The file has no newline, so under a limit of 10 no line ends within it and the text is
    // empty. Without that limit the file is not cut, and its unfinished last line is kept whole.
    EXPECT_EQ(files.Read("one-line", 10), "");
    EXPECT_EQ(files.Read("one-line")->size(), 100000u);
    // A missing file gives no value, which callers can tell from the empty text of a file that was
    // cut before its first newline.
    EXPECT_EQ(files.Read("missing"), std::nullopt);
    EXPECT_TRUE(files.List("missing").empty());

    root.Write("digits", "0123456789");
    // Set by ReadTail to say whether bytes before the returned part were left out. A limit equal
    // to the file's size of 10 is not a cut.
    bool cut = false;
    // Unlike Read, the tail is given byte for byte and may start in the middle of a line; finding
    // the first whole entry is left to the caller.
    EXPECT_EQ(files.ReadTail("digits", 4, cut), "6789");
    EXPECT_TRUE(cut);
    EXPECT_EQ(files.ReadTail("digits", 10, cut), "0123456789");
    EXPECT_FALSE(cut);
    EXPECT_EQ(files.ReadTail("missing", 4, cut), std::nullopt);
}

// A FIFO would block the reader until some writer comes; a device could be
// read or act on being opened. Both count as missing; links still count.
TEST(LinuxFiles, ReadsRegularFilesOnly) {
    TempRoot root;
    root.Write("run/resolv.conf", "nameserver 192.0.2.1\n");
    root.Symlink("run/link", "resolv.conf");
    // Points at a device outside the root. The read must give no value; an empty text would mean
    // that the device had been opened and read.
    root.Symlink("dev-null", "/dev/null");
    // mkfifo does not create folders, so the one that holds the FIFO has to exist first.
    std::filesystem::create_directories(root.Path() + "/etc");
    const std::string fifo = root.Path() + "/etc/resolv.conf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const RootFiles files(root.Path());

    // Reads on another thread, because opening a FIFO without a writer could block for good and
    // hang the whole test run.
    auto fromFifo = std::async(std::launch::async, [&] { return files.Read("etc/resolv.conf"); });
    if (fromFifo.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "reading a FIFO blocks";
        // A writer that comes and goes releases the blocked reader.
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    }
    // Reached in both outcomes. The future has to finish before the test can end, as its
    // destructor waits for the thread; that is why a blocked reader is released first.
    EXPECT_EQ(fromFifo.get(), std::nullopt);
    EXPECT_EQ(files.Read("dev-null"), std::nullopt);
    // The link's target is a regular file, so following links is still allowed; what the path
    // leads to decides, not the link itself.
    EXPECT_EQ(files.Read("run/link"), "nameserver 192.0.2.1\n");
}

}  // namespace
}  // namespace varnholt

// The readers of dhcpcd's, ConnMan's and busybox udhcpc's files, on inputs
// shaped as those clients write them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if_arp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <initializer_list>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "connman.h"
#include "dhcpcd.h"
#include "networkmanager.h"
#include "sources/linux/bus/dbus_message.h"
#include "sources/linux/dhcp/lease_index.h"
#include "udhcpc.h"
#include "testing/fixture_processes.h"
#include "testing/temp_root.h"

namespace varnholt {
namespace {

using Texts = std::vector<std::string>;
using Bytes = std::string;

// Feeds the readers of several DHCP clients with hand-made files and bus messages and compares
// what they say of a link. The parsers are tested first on plain bytes and names. ReadClients then
// lays a whole small system out below a temporary root, runs the readers over one shared set of
// candidates in a fixed order and returns the verdict on link 2. The bus tests parse recorded
// replies, spoil them in chosen ways, and ask for them again over a socket that a FakeBus thread
// serves.
Bytes Octets(std::initializer_list<int> values) {
    Bytes bytes;
    for (int value : values) bytes += static_cast<char>(value);
    return bytes;
}

// A DHCP reply as dhcpcd saves it: BOOTP header with `yiaddr`, the magic
// cookie, then `options`; `sname` and `file` fill the start of those fields.
Bytes Reply(std::initializer_list<int> yiaddr, const Bytes& options, const Bytes& sname = "",
            const Bytes& file = "") {
    // 236 bytes of BOOTP header and the 4 of the cookie. Each replace below puts in as many bytes
    // as it takes out, so the options still start at offset 240. `sname` has room for 64 bytes and
    // `file` for 128; nothing here checks that, and a longer value would run into the next field.
    Bytes bytes(240, '\0');
    bytes[0] = 2;  // BOOTREPLY
    bytes[1] = 1;
    bytes[2] = 6;
    bytes.replace(16, 4, Octets(yiaddr));
    bytes.replace(44, sname.size(), sname);
    bytes.replace(108, file.size(), file);
    bytes.replace(236, 4, Octets({99, 130, 83, 99}));
    return bytes + options;
}

// Option 53 (message type), one byte long, with the value 5 for an ACK.
const Bytes kAck = Octets({53, 1, 5});
// The end option is a lone code without a length byte. A reply without it counts as cut short, so
// the cases that expect a lease need it.
const Bytes kEnd = Octets({255});

struct LeaseCase {
    const char* what;
    Bytes bytes;
    // The `seconds` within may be empty too: that is a lease without an end or without a stated
    // time, and not a skipped file.
    std::optional<DhcpcdLease> lease;  // nothing: the file is skipped
};

void ExpectLease(const LeaseCase& c) {
    const std::optional<DhcpcdLease> lease = ParseDhcpcdLease(c.bytes);
    // A failed ASSERT leaves only this function, so the caller's loop goes on to the next case.
    // Past this line both sides hold a lease or neither does, which makes reading c.lease below
    // valid.
    ASSERT_EQ(lease.has_value(), c.lease.has_value()) << c.what;
    if (!lease) return;
    EXPECT_EQ(lease->address, c.lease->address) << c.what;
    EXPECT_EQ(lease->server, c.lease->server) << c.what;
    EXPECT_EQ(lease->dns, c.lease->dns) << c.what;
    EXPECT_EQ(lease->seconds, c.lease->seconds) << c.what;
}

TEST(DhcpcdLease, ReadsTheRepliesDhcpcdSaves) {
    // What dhcpcd 9.4 saved of a dnsmasq reply: ACK, server, lease time 600,
    // renewal and rebinding times, mask, broadcast, router, DNS, then the
    // end and a few pad bytes.
    const Bytes dnsmasqOptions =
        kAck + Octets({54, 4, 192, 0, 2, 1, 51, 4, 0, 0, 2, 88, 58, 4, 0, 0, 1, 44, 59, 4, 0, 0, 2, 13, 1, 4,
                       255, 255, 255, 0, 28, 4, 192, 0, 2, 255, 3, 4, 192, 0, 2, 1, 6, 8, 192, 0, 2, 53, 198,
                       51, 100, 53, 255, 0, 0, 0, 0});
    // Option overload 3: the options field, then file, then sname; DNS is
    // split over two fields and its parts are joined.
    const Bytes overloaded = Reply({10, 0, 0, 7}, kAck + Octets({52, 1, 3, 6, 4, 10, 0, 0, 53, 255}),
                                   /*sname=*/Octets({54, 4, 10, 0, 0, 1, 255}),
                                   /*file=*/Octets({0, 0, 6, 4, 10, 0, 0, 54, 51, 4, 0, 0, 0, 60, 255}));
    // The lease time in it is 0, 0, 2, 88, that is 2 * 256 + 88 = 600 seconds. The pad bytes after
    // the end option must not disturb the result.
    const Bytes valid = Reply({192, 0, 2, 68}, dnsmasqOptions);
    // Cutting `valid` at 262 keeps 22 bytes of options: 3 for the ACK, three options of 6 bytes,
    // then the code 59 without its length. Cutting at 238 stops halfway through the cookie. In the
    // case of the overloaded field, 62 pad bytes and the two bytes 6, 4 fill the 64 of `sname`
    // exactly, so the 4 bytes announced would have to come from the next field. Bytes(valid) makes
    // a copy, so that replace leaves `valid` as it is.
    const std::vector<LeaseCase> cases = {
        {"dnsmasq's reply", valid, DhcpcdLease{"192.0.2.68", "192.0.2.1", {"192.0.2.53", "198.51.100.53"}, 600}},
        {"overload into file and sname", overloaded,
         DhcpcdLease{"10.0.0.7", "10.0.0.1", {"10.0.0.53", "10.0.0.54"}, 60}},
        {"overload into sname only: file is not read",
         Reply({10, 0, 0, 7}, Octets({52, 1, 2, 255}), Octets({54, 4, 10, 0, 0, 1, 255}),
               Octets({6, 4, 1, 2, 3, 4, 255})),
         DhcpcdLease{"10.0.0.7", "10.0.0.1", {}, std::nullopt}},
        {"infinite lease, no server", Reply({10, 0, 0, 7}, Octets({51, 4, 255, 255, 255, 255, 255})),
         DhcpcdLease{"10.0.0.7", "", {}, std::nullopt}},
        {"cut inside the options", valid.substr(0, 262), std::nullopt},
        {"cut before the options", valid.substr(0, 238), std::nullopt},
        {"cut after a whole option, no end", Reply({10, 0, 0, 7}, kAck), std::nullopt},
        {"an option longer than the file", Reply({10, 0, 0, 7}, Octets({6, 200, 10, 0, 0, 53, 255})), std::nullopt},
        {"an option longer than its overloaded field",
         Reply({10, 0, 0, 7}, Octets({52, 1, 2, 255}), Bytes(62, '\0') + Octets({6, 4})), std::nullopt},
        {"no magic cookie", Bytes(valid).replace(236, 1, "x"), std::nullopt},
        {"a request, not a reply", Bytes(valid).replace(0, 1, "\x01"), std::nullopt},
        {"no address leased", Reply({0, 0, 0, 0}, kAck + kEnd), std::nullopt},
        {"a NAK", Reply({10, 0, 0, 7}, Octets({53, 1, 6, 255})), std::nullopt},
        {"a server identifier of 3 bytes", Reply({10, 0, 0, 7}, Octets({54, 3, 10, 0, 0, 255})), std::nullopt},
        {"DNS servers of 6 bytes", Reply({10, 0, 0, 7}, Octets({6, 6, 10, 0, 0, 53, 10, 0, 255})), std::nullopt},
        {"overload value 4", Reply({10, 0, 0, 7}, Octets({52, 1, 4, 255})), std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const LeaseCase& c : cases) ExpectLease(c);
}

// A file name alone cannot tell an interface with a dash in its name from an interface followed by
// a network's name, so the functions return every reading and leave the choice to their caller.
TEST(DhcpcdFiles, NameTheInterfacesTheyMayBeOf) {
    struct Case {
        const char* file;
        Texts leaseOf, pidOf;
    };
    // The readings run from the longest to the shortest, cutting at the last dash each time. In
    // pid files only the suffix -4 is cut: -6 stays on, so that a client for IPv6 alone is not
    // taken for one of eth0. Cutting "-4.pid" would leave an empty name, so only "-4" remains.
    const std::vector<Case> cases = {
        {"eth0.lease", {"eth0"}, {}},
        {"wlan0-Home-Net.lease", {"wlan0-Home-Net", "wlan0-Home", "wlan0"}, {}},
        {"eth0.lease6", {}, {}},
        {".lease", {}, {}},
        {"eth0.pid", {}, {"eth0"}},
        {"eth0-4.pid", {}, {"eth0-4", "eth0"}},
        {"eth0-6.pid", {}, {"eth0-6"}},
        {"pid", {}, {}},
        {"-4.pid", {}, {"-4"}},
    };
    for (const Case& c : cases) {
        const auto lease = DhcpcdLeaseInterfaces(c.file);
        const auto pid = DhcpcdPidInterfaces(c.file);
        // Vectors compare element by element, so the order of the readings is checked as well as
        // their set.
        EXPECT_EQ(Texts(lease.begin(), lease.end()), c.leaseOf) << c.file;
        EXPECT_EQ(Texts(pid.begin(), pid.end()), c.pidOf) << c.file;
    }
}

TEST(DhcpcdFiles, HookStateNamesTheLeasesNameServers) {
    // As dhcpcd 9.4 wrote it, and lines that name no IPv4 server.
    EXPECT_EQ(ParseDhcpcdResolvState("# Generated by dhcpcd from h1b-c.dhcp\nnameserver 192.0.2.53\n"
                                     "nameserver 198.51.100.53\nnameserver\t203.0.113.53 # x\n"
                                     "nameserver 2001:db8::53\nnameservers 192.0.2.9\n nameserver 192.0.2.8\n"
                                     "nameserver 192.0.2.54\n"),
              (Texts{"192.0.2.53", "198.51.100.53", "203.0.113.53", "192.0.2.54"}));
}

TEST(ConnmanSettings, ReadsWhatConnmanWrites) {
    // As ConnMan 1.41 wrote them: a DHCP service with name servers set by
    // hand, and one with a manual address.
    const ConnmanSettings dhcp = ParseConnmanSettings(
        "[ethernet_0ed37221a3d1_cable]\nName=Wired\nAutoConnect=true\nModified=2026-12-16T05:58:20Z\n"
        "IPv4.method=dhcp\nIPv4.DHCP.LastAddress=192.0.2.69\nIPv6.method=auto\nIPv6.privacy=disabled\n"
        "Nameservers=192.0.2.99;2001:db8::53;198.51.100.99;\n");
    EXPECT_TRUE(dhcp.dhcp);
    EXPECT_EQ(dhcp.lastAddress, "192.0.2.69");
    // The list ends in a semicolon, which must not add an empty entry, and its IPv6 server is left
    // out.
    EXPECT_EQ(dhcp.dns, (Texts{"192.0.2.99", "198.51.100.99"}));

    const ConnmanSettings manual = ParseConnmanSettings(
        "[ethernet_0ed37221a3d1_cable]\nName=Wired\nIPv4.method=manual\nIPv4.netmask_prefixlen=24\n"
        "IPv4.local_address=192.0.2.70\nIPv4.gateway=192.0.2.1\n");
    EXPECT_FALSE(manual.dhcp);
    // The manual address stands under IPv4.local_address and must not pass for one that DHCP gave.
    EXPECT_TRUE(manual.lastAddress.empty());

    // Keys outside the service's group, or of a second group, are not its.
    const ConnmanSettings stray = ParseConnmanSettings("IPv4.method=dhcp\n[a]\nName=x\n[b]\nIPv4.method=dhcp\n");
    // The method is given once before any group and once in [b]. The first group, [a], has none,
    // so neither may count.
    EXPECT_FALSE(stray.dhcp);
}

TEST(ConnmanSettings, ServiceNamesNameTheirDevice) {
    struct Case {
        const char* name;
        std::optional<std::array<std::uint8_t, 6>> mac;
        // True where the name alone settles that the device has this service. A wireless device
        // can have one per network, so for wifi names it is false and more than the MAC address is
        // needed.
        bool onlyService;
    };
    const std::array<std::uint8_t, 6> mac = {0x02, 0xfc, 0x00, 0x00, 0x00, 0x0a};
    // The hex digits may be of either case. Eleven digits, or a "g" among twelve, make no address,
    // and a name such as "settings" has none to offer.
    const std::vector<Case> cases = {
        {"ethernet_02fc0000000a_cable", mac, true},
        {"ethernet_02FC0000000A_cable", mac, true},
        {"gadget_02fc0000000a_usb", mac, true},
        {"wifi_02fc0000000a_486f6d65_managed_psk", mac, false},
        {"ethernet_02fc0000000_cable", std::nullopt, false},
        {"ethernet_02fc0000000g_cable", std::nullopt, false},
        {"settings", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const auto device = ConnmanServiceDeviceOf(c.name);
        // Unlike in ExpectLease, a failure here ends the whole test, since the loop stands in the
        // test's own body.
        ASSERT_EQ(device.has_value(), c.mac.has_value()) << c.name;
        if (!device) continue;
        EXPECT_EQ(device->mac, *c.mac) << c.name;
        EXPECT_EQ(device->onlyService, c.onlyService) << c.name;
    }
}

// The interface is all that stands between "udhcpc." and ".pid", dots included, so "my.link" stays
// whole. An empty name or another client's prefix gives nothing.
TEST(UdhcpcPidFile, NamesTheInterfaceItServes) {
    EXPECT_EQ(UdhcpcPidInterface("udhcpc.eth0.pid"), "eth0");
    EXPECT_EQ(UdhcpcPidInterface("udhcpc.my.link.pid"), "my.link");
    EXPECT_EQ(UdhcpcPidInterface("udhcpc..pid"), std::nullopt);
    EXPECT_EQ(UdhcpcPidInterface("dhclient.eth0.pid"), std::nullopt);
}

// The readers on a made-up system: link 2 "eth0" (MAC 02:fc:00:00:00:02,
// 192.0.2.68/24 without lifetime) and link 3 "eth0-Home" (no address). A
// process named by its proc/PID/comm is root's, alive and of this network
// namespace unless the case says otherwise; "bus-owner/NAME" (the owner's
// uid) and "socket/INDEX" (a DHCP client socket's owner) are no files but
// what the bus and the kernel say.
struct ClientCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // path, content
    // What the readers should say of link 2. An empty value means that no DHCP is found, which
    // differs from `enabled` with no server or name servers known.
    LinkDhcp eth0;
    // The default lies within the 600 seconds of the lease used below; the case with 601 puts the
    // end of that lease one second before `now`.
    std::int64_t age = 100;  // seconds since the files were written
};

// Builds the system that `c` describes, runs the readers on it and returns the result for link 2.
// `now` is passed in so that the files' ages and the readers' idea of the present rest on the same
// second.
LinkDhcp ReadClients(const ClientCase& c, std::int64_t now) {
    testing::TempRoot root;
    // Made before the loop, which registers name owners on it, and started only after the loop,
    // when all of them are known.
    testing::FakeSystemBus bus(root.Path() + "/run/dbus/system_bus_socket");
    std::vector<DhcpClientSocket> sockets;
    std::vector<std::string> written;
    for (const auto& [path, text] : c.files) {
        // rfind with position 0 can match only at the start, so this tests for a prefix. The 10
        // characters of "bus-owner/" are then cut off, which leaves the bus name.
        if (path.rfind("bus-owner/", 0) == 0) {
            bus.Own(path.substr(10), static_cast<std::uint32_t>(std::stoul(text)));
            continue;
        }
        // "socket/2" with the content "0" becomes a socket on link index 2 owned by uid 0.
        if (path.rfind("socket/", 0) == 0) {
            sockets.push_back({static_cast<std::uint32_t>(std::stoul(path.substr(7))),
                               static_cast<std::uint32_t>(std::stoul(text))});
            continue;
        }
        root.Write(path, text);
        // Only paths that were really written are noted. Bus owners and sockets have left the loop
        // by now and must not be mistaken for files.
        written.push_back(path);
        // File times run on a clock of their own, whose epoch may differ from the system clock's.
        // So the distance from the present is worked out on the system clock and added to the file
        // clock's present: an age of 100 gives about 100 seconds ago on both.
        const auto writtenAt = std::chrono::system_clock::time_point(std::chrono::seconds(now - c.age));
        std::filesystem::last_write_time(std::filesystem::path(root.Path()) / path,
                                         std::filesystem::file_time_type::clock::now() +
                                             (writtenAt - std::chrono::system_clock::now()));
    }
    // Runs after the loop because it needs the complete list: it fills in what a case leaves
    // unsaid about its processes, and must not override what the case does say.
    testing::CompleteFixtureProcesses(root, written);
    bus.Start();
    std::vector<KernelLink> links(2);
    links[0].index = 2;
    links[0].SetName("eth0");
    // The same six bytes as in the service name ethernet_02fc00000002_cable, by which the ConnMan
    // cases reach this link.
    links[0].address = {0x02, 0xfc, 0, 0, 0, 0x02};
    links[0].addressLength = 6;
    links[0].arpType = ARPHRD_ETHER;
    links[1].index = 3;
    // With this link present, eth0-Home-Net.lease could belong to either of the two. Only the
    // leased address, which eth0 has and this link lacks, decides it.
    links[1].SetName("eth0-Home");
    in_addr address{};
    ::inet_pton(AF_INET, "192.0.2.68", &address);
    // inet_pton leaves the address in network byte order, and it is passed on in that form. Link 3
    // gets no entry.
    const std::vector<KernelAddress> addresses = {{2, address.s_addr, 24, false, address.s_addr}};

    const RootFiles files(root.Path());
    LeaseCandidates candidates(links, addresses, now);
    SystemBus systemBus(files);
    // The sockets come through a function, so they are fetched when a reader asks and not up
    // front. It captures `sockets` by reference, so that vector has to outlive `processes`.
    DhcpClientProcesses processes(files, systemBus, [&] { return std::optional(sockets); });
    OfferDhcpcdLeases(files, candidates);
    MarkRunningDhcpcds(files, candidates, links, {});
    // Taken after dhcpcd's readers have filled the candidates, because it looks at what they
    // found. The one answer is then handed to both the ConnMan and the udhcpc reader, so moving it
    // up would change what those two are told.
    const bool linkInQuestion = AnyLinkInQuestion(links, addresses, candidates);
    ReadConnmanServices(files, links, candidates, processes, systemBus, linkInQuestion);
    MarkRunningUdhcpcs(files, candidates, processes, linkInQuestion);
    return candidates.For(2);
}

TEST(DhcpClientFiles, TellWhatIsTrueOfALinkNow) {
    using namespace std::string_literals;
    // Leased for 600 seconds with the end option last, so dropping the final byte gives a file
    // that was cut short, and it must then be skipped as a whole.
    const Bytes lease = Reply({192, 0, 2, 68}, kAck + Octets({54, 4, 192, 0, 2, 1, 51, 4, 0, 0, 2, 88, 6, 4, 192, 0, 2,
                                                                53, 255}));
    const Bytes otherAddress = Reply({192, 0, 2, 99}, kAck + Octets({54, 4, 192, 0, 2, 1, 255}));
    // Uid 0 owning the bus name is how a case says that ConnMan runs. The same settings without
    // this entry must give nothing, since they stay on disk after ConnMan stops.
    const std::pair<std::string, std::string> connmand = {"bus-owner/net.connman", "0"};
    // Its content is empty because its presence is what counts: without a script in one of the two
    // folders, a socket on the link proves nothing.
    const std::pair<std::string, std::string> udhcpcScript = {"etc/udhcpc/default.script", ""};
    // The group always names the MAC address of eth0. In the case of another MAC address only the
    // folder's name differs, so that case fails if the folder's name is not heeded.
    const std::string connmanDhcp = "[ethernet_02fc00000002_cable]\nIPv4.method=dhcp\n";
    const LinkDhcp leased{true, "192.0.2.1", {"192.0.2.53"}};
    const LinkDhcp running{true, "", {}};
    // Each source appears with the facts that make it count and again with one of them changed:
    // the age, the address, the process name, the network namespace, the owner. A pid file alone
    // is not enough, as its number may have passed to another process, here a bash with pid 30. A
    // file that only shows a client running gives `enabled` without a server, and the hook state
    // adds name servers only while dhcpcd runs.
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
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch()).count();
    for (const ClientCase& c : cases) {
        const LinkDhcp dhcp = ReadClients(c, now);
        EXPECT_EQ(dhcp.enabled, c.eth0.enabled) << c.what;
        EXPECT_EQ(dhcp.server, c.eth0.server) << c.what;
        EXPECT_EQ(dhcp.dns, c.eth0.dns) << c.what;
    }
}

// Turns each pair of hex digits into one byte, so "0a" gives 10. The bound i + 1 keeps substr to
// whole pairs, and an odd digit at the end would be dropped silently.
Bytes FromHex(std::string_view hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return bytes;
}

// ConnMan 1.41's answer to GetServices for one wired service (h1b-c, ready,
// IPv4 by DHCP, the lease's two name servers), as the bus passed it on.
const Bytes kGetServicesReply = FromHex(
    "6c02010188040000580000003500000006017300050000003a312e31300000000501750002000000080167000961286f"
    "617b73767d29000007017300040000003a312e30000000008004000000000000300000002f6e65742f636f6e6e6d616e"
    "2f736572766963652f65746865726e65745f3065643337323231613364315f6361626c65000000004004000000000000"
    "0400000054797065000173000800000065746865726e6574000000000000000008000000536563757269747900026173"
    "00000000000000000500000053746174650001730000000005000000726561647900000000000000080000004661766f"
    "7269746500016200010000000000000009000000496d6d757461626c6500016200000000000000000b0000004175746f"
    "436f6e6e656374000162000001000000040000004e616d65000173000500000057697265640000000800000045746865"
    "726e65740005617b73767d0076000000060000004d6574686f64000173000000040000006175746f0000000000000000"
    "09000000496e7465726661636500017300000000050000006831622d6300000007000000416464726573730001730000"
    "1100000030453a44333a37323a32313a41333a4431000000030000004d54550001710000dc0500000400000049507634"
    "0005617b73767d008600000000000000060000004d6574686f6400017300000004000000646863700000000000000000"
    "070000004164647265737300017300000a0000003139322e302e322e36390000070000004e65746d61736b0001730000"
    "0d0000003235352e3235352e3235352e300000000000000007000000476174657761790001730000090000003139322e"
    "302e322e3100000012000000495076342e436f6e66696775726174696f6e0005617b73767d0000001900000000000000"
    "060000004d6574686f640001730000000400000064686370000000000000000004000000495076360005617b73767d00"
    "000000000000000012000000495076362e436f6e66696775726174696f6e0005617b73767d0000003d00000000000000"
    "060000004d6574686f64000173000000040000006175746f000000000000000007000000507269766163790001730000"
    "0800000064697361626c6564000000000b0000004e616d65736572766572730002617300220000000a0000003139322e"
    "302e322e353300000d0000003139382e35312e3130302e353300000000000000190000004e616d65736572766572732e"
    "436f6e66696775726174696f6e00026173000000000000000b00000054696d6573657276657273000261730000000000"
    "1900000054696d65736572766572732e436f6e66696775726174696f6e000261730000000000000007000000446f6d61"
    "696e730002617300000000000000000015000000446f6d61696e732e436f6e66696775726174696f6e00026173000000"
    "00000000000000000500000050726f78790005617b73767d000000001b000000060000004d6574686f64000173000000"
    "060000006469726563740000000000001300000050726f78792e436f6e66696775726174696f6e0005617b73767d0000"
    "0000000000000000040000006d444e530001620000000000120000006d444e532e436f6e66696775726174696f6e0001"
    "62000000000000000800000050726f76696465720005617b73767d0000000000");

TEST(ConnmanBus, ReadsTheServicesConnmanTells) {
    const auto message = ParseDbusMessage(kGetServicesReply);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->replySerial, 2u);
    const auto services = ParseConnmanServices(*message);
    ASSERT_TRUE(services);
    ASSERT_EQ(services->size(), 1u);
    EXPECT_EQ(services->at(0).interface, "h1b-c");
    EXPECT_EQ(services->at(0).state, "ready");
    EXPECT_EQ(services->at(0).method, "dhcp");
    EXPECT_EQ(services->at(0).dns, (Texts{"192.0.2.53", "198.51.100.53"}));

    // Any cut, and a body that is not what its signature says, is no answer.
    for (std::size_t length = 0; length < kGetServicesReply.size(); length += 7) {
        EXPECT_FALSE(ParseDbusMessage(kGetServicesReply.substr(0, length))) << length;
    }
    DbusMessage wrong = *message;
    // The header was parsed before the cut, so this reaches the check in ParseConnmanServices
    // itself: the signature promises more values than the body now holds.
    wrong.body = wrong.body.substr(0, wrong.body.size() - 9);
    EXPECT_FALSE(ParseConnmanServices(wrong));
    wrong = *message;
    // The body is whole again here. The type alone must be enough to refuse it.
    wrong.type = DbusMessageType::kError;
    EXPECT_FALSE(ParseConnmanServices(wrong));

    // The question the report sends reads back as a call that may not
    // start a service that is not running.
    const Bytes call = DbusMethodCall(2, "/", "net.connman.Manager", "GetServices", "net.connman");
    const auto asked = ParseDbusMessage(call);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->type, DbusMessageType::kMethodCall);
    // The third byte of a D-Bus header holds the flags, and 0x2 is the bit that keeps the bus from
    // starting the service.
    EXPECT_EQ(call[2] & 0x2, 0x2) << "NO_AUTO_START";
}

// A bus at run/dbus/system_bus_socket below a fixture root that accepts
// one client, lets it in, and sends `answer` once the client's question
// (a call of `member`) has arrived (nothing when `answer` is empty), or
// again and again while the client listens when `flood`.
class FakeBus {
public:
    // Returns with the socket already listening, so a client may connect at once even if the
    // thread has not reached accept yet. `member` must be the name of the call the client will
    // make; with another name the answer is never sent.
    FakeBus(const testing::TempRoot& root, Bytes answer, bool flood = false, std::string member = "GetServices")
        : flood_(flood), member_(std::move(member)) {
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");  // it would name another bus
        // The file itself is of no use; writing it creates the folder that bind needs for the
        // socket.
        root.Write("run/dbus/.keep", "");
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = root.Path() + "/run/dbus/system_bus_socket";
        // One byte is kept back, and the zeroed structure supplies the closing NUL. A longer path
        // would be cut here without notice, and the client would look for the socket elsewhere.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 1), 0);
        // Started last, because the thread uses the listener and both members. The answer is moved
        // into the closure, which keeps it alive as long as the thread runs.
        server_ = std::thread([this, answer = std::move(answer)] { Serve(answer); });
    }
    // The shutdown wakes a thread that still waits in accept because no client came. The listener
    // is closed only after the join, so the thread never uses a closed descriptor.
    ~FakeBus() {
        ::shutdown(listener_, SHUT_RDWR);
        // If a client did connect, this waits until it hangs up, so the client's end must be
        // closed before the bus is destroyed or the test hangs.
        server_.join();
        ::close(listener_);
    }

private:
    void Serve(const Bytes& answer) {
        const int client = ::accept(listener_, nullptr, nullptr);
        // Reached when the destructor shuts the listener down before any client has come.
        if (client < 0) return;
        std::string received;
        // Searches everything received so far and not only the newest piece. A text split over two
        // reads is found, and so is one that arrived together with the text waited for before. It
        // returns false when the client hangs up first.
        const auto readUntil = [&](std::string_view text) {
            char buffer[1024];
            while (received.find(text) == std::string::npos) {
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) return false;
                received.append(buffer, static_cast<std::size_t>(got));
            }
            return true;
        };
        // The first line end closes the client's authentication request, and the 21 bytes sent
        // back accept it. After that nothing is sent until the question has come, not even an
        // answer to Hello, so a client that waited for that answer before asking would get
        // nowhere.
        if (readUntil("\r\n") && ::send(client, "OK 0123456789abcdef\r\n", 21, MSG_NOSIGNAL) == 21 &&
            readUntil(member_) && !answer.empty()) {
            // Sends once, or until the client is gone when flooding. MSG_NOSIGNAL turns writing to
            // a closed connection into an error that ends the loop, where a signal would kill the
            // test program.
            while (::send(client, answer.data(), answer.size(), MSG_NOSIGNAL) > 0 && flood_) {
            }
        }
        // Held open until the client hangs up, as a bus that says no more.
        char rest[256];
        while (::recv(client, rest, sizeof rest, 0) > 0) {
        }
        ::close(client);
    }

    bool flood_;
    std::string member_;
    int listener_ = -1;
    std::thread server_;
};

TEST(ConnmanBus, AsksTheBusAndGivesUpInTime) {
    {
        testing::TempRoot root;
        // The Hello's answer first (here: the same message as a reply to 1),
        // then the services.
        Bytes helloReply = kGetServicesReply;
        // Finds the header field with the reply serial: field code 5, then the signature "u" with
        // its length and closing NUL. The value follows 4 bytes on, lowest byte first, so changing
        // that one byte turns the reply to 2 into a reply to 1.
        const std::size_t serial = helloReply.find(Octets({5, 1, 'u', 0}));
        ASSERT_NE(serial, Bytes::npos);
        helloReply[serial + 4] = 1;
        // Both messages go out as one run of bytes, so the client has to find where the first ends
        // and pass over it to reach the services.
        FakeBus bus(root, helloReply + kGetServicesReply);
        const auto services = AskConnmanServices(RootFiles(root.Path()), 2000);
        ASSERT_TRUE(services);
        ASSERT_EQ(services->size(), 1u);
        EXPECT_EQ(services->at(0).interface, "h1b-c");
    }
    {
        testing::TempRoot root;
        // With an empty answer the client is let in and its question is read, but no reply ever
        // comes.
        FakeBus bus(root, "");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(AskConnmanServices(RootFiles(root.Path()), 200));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "a silent bus is given up";
    }
    {
        // Messages that answer something else, without end.
        testing::TempRoot root;
        Bytes other = kGetServicesReply;
        // 7 is the serial of no question asked here, so each message is well formed and still has
        // to be passed over.
        other[other.find(Octets({5, 1, 'u', 0})) + 4] = 7;
        // Every receive succeeds here, so a limit on each single wait would never run out. Only a
        // limit on the whole exchange ends it.
        FakeBus bus(root, other, /*flood=*/true);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(AskConnmanServices(RootFiles(root.Path()), 200));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "a flooding bus is given up";
    }
    // No socket exists below this root. The FakeBus objects above have also removed the
    // environment variable, so it cannot lead to another bus.
    testing::TempRoot noBus;
    EXPECT_FALSE(AskConnmanServices(RootFiles(noBus.Path()), 200));
}

// NetworkManager 1.42's answer to GetManagedObjects while c0 waits for its
// first lease (device state 70, "ip-config"), as the bus passed it on: the
// loopback device without a DHCPv4 configuration, c0 with one.
Bytes NetworkManagerObjectsReply() {
    // A file that cannot be opened gives an empty string and no error here, which is why the
    // caller prints the size when parsing fails: 0 bytes points to the path.
    std::ifstream file(VARNHOLT_FUZZ_CORPUS "/networkmanager_bus/getmanagedobjects-reply", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

TEST(NetworkManagerBus, ReadsWhichDevicesRunDhcp) {
    const Bytes reply = NetworkManagerObjectsReply();
    const auto message = ParseDbusMessage(reply);
    ASSERT_TRUE(message) << reply.size() << " bytes";
    const auto interfaces = ParseNetworkManagerDhcpInterfaces(*message);
    ASSERT_TRUE(interfaces);
    EXPECT_EQ(*interfaces, Texts{"c0"});

    // A body cut anywhere, or an error, is no answer.
    for (std::size_t cut = 1; cut < message->body.size(); cut += 61) {
        DbusMessage wrong = *message;
        wrong.body = wrong.body.substr(0, wrong.body.size() - cut);
        EXPECT_FALSE(ParseNetworkManagerDhcpInterfaces(wrong)) << cut;
    }
    DbusMessage wrong = *message;
    wrong.type = DbusMessageType::kError;
    EXPECT_FALSE(ParseNetworkManagerDhcpInterfaces(wrong));

    // Asked over a bus.
    testing::TempRoot root;
    // The member has to be named, since the default is ConnMan's call. Hello gets no answer at all
    // this time, so the client must manage without one.
    FakeBus bus(root, reply, /*flood=*/false, "GetManagedObjects");
    EXPECT_EQ(AskNetworkManagerDhcpInterfaces(RootFiles(root.Path()), 2000), interfaces);
}

// NetworkManager's word counts for the devices it manages here: link 2 "c0",
// without an address, whose device state the reply's c0 waits on, and link
// 3 "eth1", which NetworkManager does not say runs DHCP.
TEST(NetworkManagerBus, CountsOnlyForTheDevicesItManagesHere) {
    const std::string managed = "[device]\nmanaged=true\n", unmanaged = "[device]\nmanaged=false\n";
    struct Case {
        const char* what;
        std::string c0State, eth1State;
        // NetworkManager's state files are named by link index. An index means another link in
        // another network namespace, so there the files must be ignored even when they say
        // managed.
        IndexedFiles indexed;
        bool enabled;
    };
    // The recorded reply says in each case that c0 runs DHCP, so only the state files and
    // `indexed` change the outcome. In the third case eth1 is managed, and that must not lend
    // weight to what is said of c0.
    const std::vector<Case> cases = {
        {"a managed device", managed, "", IndexedFiles::kRead, true},
        {"an unmanaged device", unmanaged, "", IndexedFiles::kRead, false},
        {"an unmanaged device, another one managed", unmanaged, managed, IndexedFiles::kRead, false},
        {"device states of another network namespace's links", managed, managed, IndexedFiles::kIgnore, false},
    };
    std::vector<KernelLink> links(2);
    links[0].index = 2;
    links[0].SetName("c0");
    links[1].index = 3;
    links[1].SetName("eth1");
    for (const Case& c : cases) {
        testing::TempRoot root;
        root.Write("run/NetworkManager/devices/2", c.c0State);
        // An empty state stands for no file at all for eth1, whereas c0 has one in each case.
        if (!c.eth1State.empty()) root.Write("run/NetworkManager/devices/3", c.eth1State);
        testing::FakeSystemBus bus(root.Path() + "/run/dbus/system_bus_socket");
        bus.Own("org.freedesktop.NetworkManager", 0);
        bus.Answer("GetManagedObjects", NetworkManagerObjectsReply());
        bus.Start();
        // There are no addresses and no lease files, so the time of 0 plays no part, and what is
        // found for link 2 comes from the bus.
        EXPECT_EQ(LeaseIndex(RootFiles(root.Path()), links, {}, 0, c.indexed).For(2).enabled, c.enabled) << c.what;
    }
}

}  // namespace
}  // namespace varnholt

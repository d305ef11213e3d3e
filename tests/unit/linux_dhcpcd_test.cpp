// dhcpcd's lease, pid and hook state files, on inputs shaped as dhcpcd
// writes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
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
#include "dhcpcd.h"

namespace varnholt {
namespace {

// Feeds dhcpcd's on-disk formats to their parsers as literal bytes and text, without touching the
// file system. A LeaseCase pairs a raw DHCP reply with the lease expected from it, and ExpectLease
// parses the bytes and compares field by field. The other tests cover the steps around that: which
// interfaces a lease or pid file name can stand for, and which name servers a hook state file
// lists.
struct LeaseCase {
    const char* what;
    Bytes bytes;
    std::optional<DhcpcdLease> lease;  // nothing: the file is skipped
};

// ASSERT_EQ returns from this function only, so a mismatch in one case still lets the caller's
// loop go on to the next. It must also come before the field checks, which dereference both
// optionals.
void ExpectLease(const LeaseCase& c) {
    const std::optional<DhcpcdLease> lease = ParseDhcpcdLease(c.bytes);
    ASSERT_EQ(lease.has_value(), c.lease.has_value()) << c.what;
    if (!lease) return;
    EXPECT_EQ(lease->address, c.lease->address) << c.what;
    EXPECT_EQ(lease->server, c.lease->server) << c.what;
    EXPECT_EQ(lease->dns, c.lease->dns) << c.what;
    EXPECT_EQ(lease->seconds, c.lease->seconds) << c.what;
}

// A reply is taken whole or not at all: a malformed option, a missing end or a cut yields no
// lease, even when the address could still be read. A missing server, DNS list or lease time is no
// error and leaves that field empty.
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
    // The header is 236 bytes, the magic cookie fills 236 to 239 and the options start at 240. The
    // cases below cut or patch copies of this reply by those offsets: 238 falls inside the cookie,
    // 262 inside the options.
    const Bytes valid = Reply({192, 0, 2, 68}, dnsmasqOptions);
    // A lease time of four 255 bytes means infinite and gives no seconds. Replies without option
    // 53 are accepted, but one that carries a NAK is not. In the overloaded field case, 62 pad
    // bytes plus code 6 and length 4 fill the 64 bytes of sname, so the option's data would run
    // past the field.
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

// A file name can be ambiguous, because a dash may belong to the interface name or start a suffix.
// The functions therefore return candidates, longest first, and leave the choice to the caller.
TEST(DhcpcdFiles, NameTheInterfacesTheyMayBeOf) {
    struct Case {
        const char* file;
        Texts leaseOf, pidOf;
    };
    // For leases each dash is a possible split, so wlan0-Home-Net gives three names. For pid files
    // only a final -4 is taken off, and not when that would leave an empty name: -4.pid stays -4,
    // and eth0-6 is kept whole.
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
        // Both results are held in variables because begin and end below must come from the same
        // object. The comparison as Texts checks the order of the candidates too.
        const auto lease = DhcpcdLeaseInterfaces(c.file);
        const auto pid = DhcpcdPidInterfaces(c.file);
        EXPECT_EQ(Texts(lease.begin(), lease.end()), c.leaseOf) << c.file;
        EXPECT_EQ(Texts(pid.begin(), pid.end()), c.pidOf) << c.file;
    }
}

// The keyword must start the line and be followed by a blank, which rules out the indented line
// and "nameservers". Skipped lines do not end the parse, and there is no limit of three: four
// servers come back, in file order.
TEST(DhcpcdFiles, HookStateNamesTheLeasesNameServers) {
    // As dhcpcd 9.4 wrote it, and lines that name no IPv4 server.
    EXPECT_EQ(ParseDhcpcdResolvState("# Generated by dhcpcd from h1b-c.dhcp\nnameserver 192.0.2.53\n"
                                     "nameserver 198.51.100.53\nnameserver\t203.0.113.53 # x\n"
                                     "nameserver 2001:db8::53\nnameservers 192.0.2.9\n nameserver 192.0.2.8\n"
                                     "nameserver 192.0.2.54\n"),
              (Texts{"192.0.2.53", "198.51.100.53", "203.0.113.53", "192.0.2.54"}));
}

}  // namespace
}  // namespace varnholt

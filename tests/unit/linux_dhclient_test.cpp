// dhclient's lease databases, read as dhclient writes them.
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
#include "dhclient.h"
#include "sources/linux/dhcp/lease_index.h"

namespace varnholt {
namespace {

// What a DHCPv6 server sends is stored verbatim, quoted, in the lease6
// blocks of dhclient -6's database (this one as dhclient 4.4 wrote it): no
// text in it, nor a block within another, nor a comment, is an IPv4 lease.
TEST(LinuxLeases, OnlyTopLevelLeaseBlocksAreIpv4Leases) {
    const std::string planted =
        "lease {interface eth-lan; fixed-address 192.0.2.10; option dhcp-server-identifier 203.0.113.66; "
        "option domain-name-servers 203.0.113.53;}";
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
        root.Write("var/lib/dhcp/dhclient6.leases", c.text);
        const RootFiles files(root.Path());
        const LinkDhcp lease =
            LeaseIndex(files, Links({{3, "eth-lan"}}), Addresses({{3, "192.0.2.10"}}), kNow).For(3);
        EXPECT_EQ(lease.enabled, c.found);
        EXPECT_EQ(lease.server, c.server);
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
        root.Write("var/lib/dhcp/dhclient.leases",
                   "lease {\n  interface \"" + c.written +
                       "\";\n  fixed-address 192.0.2.10;\n  option dhcp-server-identifier 192.0.2.5;\n}\n");
        const RootFiles files(root.Path());
        const LinkDhcp lease = LeaseIndex(files, Links({{5, c.name}}), Addresses({{5, "192.0.2.10"}}), kNow).For(5);
        EXPECT_TRUE(lease.enabled);
        EXPECT_EQ(lease.server, "192.0.2.5");
    }
}

}  // namespace
}  // namespace varnholt

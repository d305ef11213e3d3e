// The resolver's servers: systemd-resolved's link state and resolv.conf.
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
#include "sources/linux/dns/resolver.h"

namespace varnholt {
namespace {

// Checks how name servers are found for the whole system and for a single link. Two tests write
// files into a temporary root and build a ResolverIndex over it, which answers SystemServers from
// resolv.conf or resolved's upstream file, and LinkServers from resolved's state for the links it
// was given. The test between them calls ParseResolvConfServers directly, to pin down the line
// syntax without any files.
TEST(LinuxResolver, PicksTheServersOfLinkAndSystem) {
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
        // Only link 3 is passed in. One case also has a state file for link 4, which must not make
        // that link known.
        const ResolverIndex resolver(files, Links({{3, "eth-lan"}}));
        EXPECT_EQ(resolver.SystemServers(), c.system);
        const Texts* link = resolver.LinkServers(3);
        // A null pointer and an empty list both count as the link having no servers of its own.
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
        // The ipv4 list leaves out IPv6 servers although they use up places. After two IPv6
        // entries only one IPv4 address fits, whereas invalid entries take no place.
        EXPECT_EQ(ParseResolvConfServers(c.text).ipv4, c.servers);
    }
}

// resolv.conf is read whole; no cut line is ever parsed, not even one cut
// by the limit far above any real file.
TEST(LinuxResolver, ReadsTheWholeResolvConfAndNoCutLine) {
    struct Case {
        std::size_t lineStart;  // where "nameserver 192.0.2.123" begins: 21 bytes before a limit
        Texts servers;
    };
    // 64 KiB is no limit, so both servers are found there. Past kFileLimit the file yields no
    // servers at all.
    const std::vector<Case> cases = {
        {64 * 1024 - 21, {"192.0.2.123", "192.0.2.124"}},
        {RootFiles::kFileLimit - 21, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineStart);
        std::string text;
        while (text.size() < c.lineStart) {
            // A filler line is the comment plus two bytes, at most 100. For 65515 bytes that is
            // 655 full lines and a last one with 13 x's. A remainder of one byte would wrap the
            // unsigned subtraction and overshoot, which the assertion after the loop catches.
            const std::size_t comment = std::min<std::size_t>(c.lineStart - text.size() - 2, 98);
            text.append("#").append(comment, 'x').append("\n");
        }
        ASSERT_EQ(text.size(), c.lineStart);
        text += "nameserver 192.0.2.123\nnameserver 192.0.2.124\n";
        TempRoot root;
        root.Write("etc/resolv.conf", text);
        // The RootFiles temporary is gone once this statement ends, so the index must not depend
        // on a reference to it when SystemServers is called.
        const ResolverIndex resolver(RootFiles(root.Path()), {});
        EXPECT_EQ(resolver.SystemServers(), c.servers);
    }
}

}  // namespace
}  // namespace varnholt

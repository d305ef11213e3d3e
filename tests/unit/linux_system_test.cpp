// Files below a root folder, and whether the files named by interface index
// describe this network namespace's links.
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
#include "sources/linux/device/device.h"
#include "sources/linux/dhcp/lease_index.h"
#include "sources/linux/dns/resolver.h"
#include "sources/linux/system/network_namespace.h"

namespace varnholt {
namespace {

// In another network namespace than the network managers' the files they
// name by interface index are left unread; files named by interface name
// and resolv.conf are still read.
TEST(LinuxNamespaceFiles, IndexedFilesAreIgnoredWhenTheyDescribeOtherLinks) {
    TempRoot root;
    root.Write("run/systemd/netif/leases/3", "ADDRESS=192.0.2.10\nSERVER_ADDRESS=192.0.2.1\nDNS=192.0.2.53\n");
    root.Write("run/NetworkManager/devices/3", "[dhcp4]\ndhcp_server_identifier=192.0.2.9\n");
    root.Write("run/systemd/resolve/netif/3", "SERVERS=192.0.2.7\n");
    root.Write("run/udev/data/n3", "E:ID_VENDOR_FROM_DATABASE=Host\nE:ID_MODEL_FROM_DATABASE=Card\n");
    root.Symlink("sys/class/net/eth-lan/device/driver", "../../../../bus/pci/drivers/e1000");
    root.Write("etc/resolv.conf", "nameserver 192.0.2.99\n");
    const RootFiles files(root.Path());

    const auto links = Links({{3, "eth-lan"}});
    const auto addresses = Addresses({{3, "192.0.2.10"}});
    EXPECT_EQ(LeaseIndex(files, links, addresses, kNow, IndexedFiles::kRead).For(3).server, "192.0.2.1");
    EXPECT_FALSE(LeaseIndex(files, links, addresses, kNow, IndexedFiles::kIgnore).For(3).enabled);
    root.Write("var/lib/dhcp/dhclient.leases",
               "lease {\n  interface \"eth-lan\";\n  fixed-address 192.0.2.10;\n"
               "  option dhcp-server-identifier 192.0.2.2;\n}\n");
    EXPECT_EQ(LeaseIndex(files, links, addresses, kNow, IndexedFiles::kIgnore).For(3).server, "192.0.2.2");

    const ResolverIndex resolver(files, Links({{3, "eth-lan"}}), IndexedFiles::kIgnore);
    EXPECT_EQ(resolver.LinkServers(3), nullptr);
    EXPECT_EQ(resolver.SystemServers(), Texts{"192.0.2.99"});
    EXPECT_NE(ResolverIndex(files, Links({{3, "eth-lan"}})).LinkServers(3), nullptr);

    EXPECT_EQ(DeviceLookup(files).For(3, "eth-lan", ARPHRD_ETHER, "", true).description, "Host Card");
    EXPECT_EQ(DeviceLookup(files, IndexedFiles::kIgnore).For(3, "eth-lan", ARPHRD_ETHER, "", true).description,
              "e1000");

    // Without a proc folder below the root the namespaces cannot be
    // compared: the files are read.
    EXPECT_EQ(NetworkNamespaceOfInit(files), NamespaceMatch::kUnknown);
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
        const IndexedFilesRule rule([&] {
            ++settled;
            return IndexedFiles::kIgnore;
        });
        const auto links = Links({{3, "eth-lan"}});

        EXPECT_FALSE(LeaseIndex(files, links, Addresses({{3, "192.0.2.10"}}), kNow, rule).For(3).enabled);
        EXPECT_EQ(ResolverIndex(files, links, rule).LinkServers(3), nullptr);
        EXPECT_EQ(DeviceLookup(files, rule).For(3, "eth-lan", ARPHRD_ETHER, "", true).description, "");
        EXPECT_EQ(settled, c.settled);
    }
}

TEST(LinuxFiles, ReadsIpv4TextsOnly) {
    EXPECT_EQ(Ipv4List(" 192.0.2.1,198.51.100.2:53  10.0.0.1#name 2001:db8::1 1.2.3 1.2.3.4.5 ,,"),
              (Texts{"192.0.2.1", "198.51.100.2", "10.0.0.1"}));
    EXPECT_EQ(Ipv4Text(std::string(4096, '1')), std::nullopt);
}

// Beyond the limit a file gives only its lines that end within it.
TEST(LinuxFiles, ReadsWholeLinesUpToTheLimit) {
    TempRoot root;
    root.Write("lines", "0123\n5678\nabcdef\n");
    root.Write("one-line", std::string(100000, 'x'));
    const RootFiles files(root.Path() + "/");
    EXPECT_EQ(files.Read("lines", 10), "0123\n5678\n");
    EXPECT_EQ(files.Read("lines", 12), "0123\n5678\n");
    EXPECT_EQ(files.Read("lines", 17), "0123\n5678\nabcdef\n");
    EXPECT_EQ(files.Read("lines", 4), "");
    EXPECT_EQ(files.Read("one-line", 10), "");
    EXPECT_EQ(files.Read("one-line")->size(), 100000u);
    EXPECT_EQ(files.Read("missing"), std::nullopt);
    EXPECT_TRUE(files.List("missing").empty());

    root.Write("digits", "0123456789");
    bool cut = false;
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
    root.Symlink("dev-null", "/dev/null");
    std::filesystem::create_directories(root.Path() + "/etc");
    const std::string fifo = root.Path() + "/etc/resolv.conf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const RootFiles files(root.Path());

    auto fromFifo = std::async(std::launch::async, [&] { return files.Read("etc/resolv.conf"); });
    if (fromFifo.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "reading a FIFO blocks";
        // A writer that comes and goes releases the blocked reader.
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_EQ(fromFifo.get(), std::nullopt);
    EXPECT_EQ(files.Read("dev-null"), std::nullopt);
    EXPECT_EQ(files.Read("run/link"), "nameserver 192.0.2.1\n");
}

}  // namespace
}  // namespace varnholt

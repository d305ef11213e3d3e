// The Linux source on a kernel state that the test makes up, with its files
// below a fixture root: what it answers, and how often it asks the system.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if_arp.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "sources/linux/source.h"
#include "json_documents.h"
#include "report/adapter_json.h"
#include "report/adapter_report.h"
#include "report/query_buffer.h"
#include "report/string_line_list.h"
#include "testing/string_sink.h"
#include "testing/temp_root.h"
#include "base/exception.h"

namespace varnholt {
namespace {

using testing::StringSink;
using testing::TempRoot;
using Lines = std::vector<std::string>;

std::uint32_t Ip(const char* dotted) {
    in_addr address{};
    inet_pton(AF_INET, dotted, &address);
    return address.s_addr;
}

// `kind` is a position in the state's `kinds` (0: none).
KernelLink Link(std::uint32_t index, std::string_view name, std::uint16_t arpType = ARPHRD_ETHER, std::uint32_t kind = 0) {
    KernelLink link;
    link.index = index;
    link.SetName(name);
    link.arpType = arpType;
    link.kind = kind;
    link.address = {0x02, 0x00, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(index), 0, 0};
    link.addressLength = 6;
    return link;
}

// A source whose kernel is `state`, counting how often it is read.
struct Fixture {
    TempRoot root;
    KernelState state;
    int reads = 0;
    bool fail = false;
    LinuxAdapterSource source{root.Path(), [this](KernelState& out, std::string& failure) {
                                  ++reads;
                                  if (fail) {
                                      failure = "cannot read the network links from the kernel (netlink): "
                                                "Permission denied";
                                      return false;
                                  }
                                  out = state;
                                  return true;
                              }};

    Lines Report() {
        StringLineList lines;
        WriteAdapterReport(source, lines);
        return lines.Lines();
    }
};

// The lines of the adapter named `name`, from its AdapterName line up to
// the empty line that closes its block.
Lines Block(const Lines& report, const std::string& name) {
    Lines block;
    bool inside = false;
    for (const std::string& line : report) {
        if (line == "AdapterName=" + name) inside = true;
        if (!inside) continue;
        if (line.empty()) break;
        block.push_back(line);
    }
    return block;
}

TEST(LinuxSource, ReusesTheSnapshotOfATooSmallAnswer) {
    Fixture f;
    for (std::uint32_t i = 2; i < 12; ++i) f.state.links.push_back(Link(i, "veth" + std::to_string(i)));

    QueryBuffer small(kInitialBufferSize);
    std::uint32_t length = small.Capacity();
    ASSERT_EQ(f.source.GetAdaptersInfo(small.As<IP_ADAPTER_INFO>(), &length), kResultBufferOverflow);
    EXPECT_EQ(length, 10 * sizeof(IP_ADAPTER_INFO));
    EXPECT_EQ(f.reads, 1);

    // The link list changes; the retry still gets the promised snapshot.
    f.state.links.push_back(Link(12, "late"));
    QueryBuffer large(length);
    ASSERT_EQ(f.source.GetAdaptersInfo(large.As<IP_ADAPTER_INFO>(), &length), kResultSuccess);
    EXPECT_EQ(f.reads, 1);
    int count = 0;
    for (auto* a = large.As<IP_ADAPTER_INFO>(); a != nullptr; a = a->Next) ++count;
    EXPECT_EQ(count, 10);

    // Per-adapter queries for the adapters just listed ask nothing more.
    QueryBuffer perAdapter(kInitialBufferSize);
    std::uint32_t perLength = perAdapter.Capacity();
    EXPECT_EQ(f.source.GetPerAdapterInfo(5, perAdapter.As<IP_PER_ADAPTER_INFO>(), &perLength), kResultSuccess);
    EXPECT_EQ(f.reads, 1);
    // A link that appeared since is found with one new look.
    perLength = perAdapter.Capacity();
    EXPECT_EQ(f.source.GetPerAdapterInfo(12, perAdapter.As<IP_PER_ADAPTER_INFO>(), &perLength), kResultSuccess);
    EXPECT_EQ(f.reads, 2);
    // An unknown index: one new look, then no data.
    perLength = perAdapter.Capacity();
    EXPECT_EQ(f.source.GetPerAdapterInfo(99, perAdapter.As<IP_PER_ADAPTER_INFO>(), &perLength), kResultNoData);
    EXPECT_EQ(f.reads, 3);

    // A new adapter query that is not a retry looks at the system again,
    // and so does a retry whose buffer is still too small.
    ASSERT_EQ(f.source.GetAdaptersInfo(small.As<IP_ADAPTER_INFO>(), &(length = small.Capacity())),
              kResultBufferOverflow);
    EXPECT_EQ(f.reads, 4);
    ASSERT_EQ(f.source.GetAdaptersInfo(small.As<IP_ADAPTER_INFO>(), &(length = small.Capacity())),
              kResultBufferOverflow);
    EXPECT_EQ(f.reads, 5);
}

TEST(LinuxSource, AWholeReportReadsTheSystemOnce) {
    Fixture f;
    for (std::uint32_t i = 2; i < 30; ++i) f.state.links.push_back(Link(i, "veth" + std::to_string(i)));
    const Lines report = f.Report();
    EXPECT_EQ(f.reads, 1);
    EXPECT_EQ(Block(report, "veth29").size(), 16u);
}

TEST(LinuxSource, NoLinkButLoopbackIsAnEmptyReport) {
    Fixture f;
    IP_ADAPTER_INFO record;
    std::uint32_t length = sizeof record;
    EXPECT_EQ(f.source.GetAdaptersInfo(&record, &length), kResultNoData);
    EXPECT_TRUE(f.Report().empty());
}

TEST(LinuxSource, AKernelFailureNamesWhatFailed) {
    Fixture f;
    f.fail = true;
    IP_ADAPTER_INFO record;
    std::uint32_t length = sizeof record;
    ASSERT_EQ(f.source.GetAdaptersInfo(&record, &length), kResultGenFailure);
    EXPECT_EQ(f.source.ErrorText(kResultGenFailure),
              "cannot read the network links from the kernel (netlink): Permission denied");
    try {
        f.Report();
        FAIL() << "the report must fail";
    } catch (const Exception& failure) {
        EXPECT_NE(failure.Message().find("GetAdaptersInfo failed with error 31: cannot read the network links "
                                         "from the kernel (netlink): Permission denied"),
                  std::string::npos)
            << failure.Message();
    }
}

TEST(LinuxSource, DescribesEachLinkFromKernelAndFiles) {
    Fixture f;
    KernelState& s = f.state;
    // Listed out of index order: the report sorts them.
    s.kinds = {"", "tun", "bridge"};
    s.links = {Link(7, "tun0", ARPHRD_NONE, 1), Link(2, "eth0"), Link(3, "wlan0"), Link(4, "br0", ARPHRD_ETHER, 2),
               Link(5, "usb0"), Link(6, "lan-long"), Link(8, "eth1"), Link(9, "eth2")};
    s.links[0].addressLength = 0;
    s.links[0].address = {};
    s.links[5].addressLength = 20;  // an InfiniBand-sized address is cut to 8 bytes
    s.links[5].address = {1, 2, 3, 4, 5, 6, 7, 8};
    s.addresses = {
        {2, Ip("192.0.2.10"), 24, false},   {3, Ip("198.51.100.7"), 25, true},
        {2, Ip("10.1.2.3"), 8, false},      {4, Ip("169.254.7.9"), 16, false},
        {4, Ip("192.0.2.200"), 32, false},  {7, Ip("203.0.113.1"), 30, false},
        // A host address from DHCP, as cloud networks give them; an address
        // just outside the link-local range.
        {8, Ip("192.0.2.9"), 32, true},     {9, Ip("169.255.0.1"), 16, false},
    };
    s.gateways = {{2, Ip("192.0.2.1"), 600}, {2, Ip("192.0.2.254"), 100}, {3, Ip("198.51.100.1"), 50},
                  {2, Ip("192.0.2.2"), 600}};
    s.dhcpRouteLinks = {5};

    f.root.Write("run/udev/data/n2",
                 "E:ID_VENDOR_FROM_DATABASE=Intel Corporation\nE:ID_MODEL_FROM_DATABASE=82540EM Gigabit Ethernet Controller\n");
    f.root.Write("sys/class/net/wlan0/uevent", "DEVTYPE=wlan\n");
    f.root.Symlink("sys/class/net/wlan0/device/driver", "../../../bus/pci/drivers/iwlwifi");
    f.root.Write("run/udev/data/n4", "E:ID_MODEL_FROM_DATABASE=a software link has none\n");
    f.root.Write("run/systemd/netif/leases/3", "ADDRESS=198.51.100.7\nSERVER_ADDRESS=198.51.100.1\nDNS=198.51.100.53\n");
    f.root.Write("run/systemd/resolve/netif/2", "SERVERS=192.0.2.53 192.0.2.54\n");
    // A lease's name servers and resolved's own for the link: resolved's count.
    f.root.Write("run/systemd/netif/leases/8", "ADDRESS=192.0.2.9\nSERVER_ADDRESS=192.0.2.1\nDNS=203.0.113.99\n");
    f.root.Write("run/systemd/resolve/netif/8", "SERVERS=198.51.100.153\n");
    f.root.Write("etc/resolv.conf", "nameserver 203.0.113.53\n");

    const Lines report = f.Report();
    EXPECT_EQ(Block(report, "eth0"), (Lines{
        "AdapterName=eth0", "Description=Intel Corporation 82540EM Gigabit Ethernet Controller",
        "Address=02:00:00:00:00:02", "Index=2", "Type=6", "DhcpEnabled=0",
        "IpAddressList=192.0.2.10", "IpAddressList=10.1.2.3", "IpMask=255.255.255.0",
        "GatewayList=192.0.2.254", "GatewayList=192.0.2.1", "GatewayList=192.0.2.2", "DhcpServer=",
        "AutoconfigEnabled=0", "AutoconfigActive=0", "DnsServerList=192.0.2.53", "DnsServerList=192.0.2.54",
        "HaveWins=false", "PrimaryWinsServer=", "SecondaryWinsServer="}));
    EXPECT_EQ(Block(report, "wlan0"), (Lines{
        "AdapterName=wlan0", "Description=iwlwifi", "Address=02:00:00:00:00:03", "Index=3", "Type=71",
        "DhcpEnabled=1", "IpAddressList=198.51.100.7", "IpMask=255.255.255.128", "GatewayList=198.51.100.1",
        "DhcpServer=198.51.100.1", "AutoconfigEnabled=1", "AutoconfigActive=0", "DnsServerList=198.51.100.53",
        "HaveWins=false", "PrimaryWinsServer=", "SecondaryWinsServer="}));
    EXPECT_EQ(Block(report, "br0"), (Lines{
        "AdapterName=br0", "Description=bridge", "Address=02:00:00:00:00:04", "Index=4", "Type=6",
        "DhcpEnabled=0", "IpAddressList=169.254.7.9", "IpAddressList=192.0.2.200", "IpMask=255.255.0.0",
        "GatewayList=0.0.0.0", "DhcpServer=", "AutoconfigEnabled=1", "AutoconfigActive=1",
        "DnsServerList=203.0.113.53", "HaveWins=false", "PrimaryWinsServer=", "SecondaryWinsServer="}));
    EXPECT_EQ(Block(report, "usb0"), (Lines{
        "AdapterName=usb0", "Description=usb0", "Address=02:00:00:00:00:05", "Index=5", "Type=6",
        "DhcpEnabled=1", "IpAddressList=0.0.0.0", "IpMask=0.0.0.0", "GatewayList=0.0.0.0", "DhcpServer=",
        "AutoconfigEnabled=1", "AutoconfigActive=0", "DnsServerList=203.0.113.53", "HaveWins=false",
        "PrimaryWinsServer=", "SecondaryWinsServer="}));
    EXPECT_EQ(Block(report, "eth1"), (Lines{
        "AdapterName=eth1", "Description=eth1", "Address=02:00:00:00:00:08", "Index=8", "Type=6",
        "DhcpEnabled=1", "IpAddressList=192.0.2.9", "IpMask=255.255.255.255", "GatewayList=0.0.0.0",
        "DhcpServer=192.0.2.1", "AutoconfigEnabled=1", "AutoconfigActive=0", "DnsServerList=198.51.100.153",
        "HaveWins=false", "PrimaryWinsServer=", "SecondaryWinsServer="}));
    EXPECT_EQ(Block(report, "eth2"), (Lines{
        "AdapterName=eth2", "Description=eth2", "Address=02:00:00:00:00:09", "Index=9", "Type=6",
        "DhcpEnabled=0", "IpAddressList=169.255.0.1", "IpMask=255.255.0.0", "GatewayList=0.0.0.0", "DhcpServer=",
        "AutoconfigEnabled=0", "AutoconfigActive=0", "DnsServerList=203.0.113.53", "HaveWins=false",
        "PrimaryWinsServer=", "SecondaryWinsServer="}));
    EXPECT_EQ(Block(report, "tun0")[4], "Type=131");
    EXPECT_EQ(Block(report, "tun0")[1], "Description=tun");

    // Index order, and the address length capped at the record's 8 bytes.
    std::vector<std::string> names;
    for (const std::string& line : report) {
        if (line.rfind("AdapterName=", 0) == 0) names.push_back(line.substr(12));
    }
    EXPECT_EQ(names, (Lines{"eth0", "wlan0", "br0", "usb0", "lan-long", "tun0", "eth1", "eth2"}));
    QueryBuffer buffer(64 * 1024);
    std::uint32_t length = buffer.Capacity();
    ASSERT_EQ(f.source.GetAdaptersInfo(buffer.As<IP_ADAPTER_INFO>(), &length), kResultSuccess);
    const IP_ADAPTER_INFO* lanLong = buffer.As<IP_ADAPTER_INFO>()->Next->Next->Next->Next;
    EXPECT_EQ(lanLong->Index, 6u);
    EXPECT_EQ(lanLong->AddressLength, 8u);
    EXPECT_EQ(lanLong->Address[7], 8);

    // The JSON report gives the first address its own mask too.
    StringSink json;
    WriteAdapterJson(f.source, json);
    testing::KeepForSchemaCheck(json.text);
    EXPECT_NE(json.text.find(R"({"IpAddress": "192.0.2.9", "IpMask": "255.255.255.255"})"), std::string::npos)
        << json.text;
}

// A lease file that outlived its lease tells nothing: c0 has a static
// address now and its old lease (of another address, expired in 2024) is
// still on disk; c1's lease is current.
TEST(LinuxSource, OnlyATrueLeaseGivesDhcpFacts) {
    Fixture f;
    f.state.links = {Link(2, "c0"), Link(3, "c1")};
    f.state.addresses = {{2, Ip("192.0.2.5"), 24, false}, {3, Ip("203.0.113.20"), 24, true}};
    f.root.Write("var/lib/dhcp/dhclient.c0.leases",
                 "lease {\n  interface \"c0\";\n  fixed-address 198.51.100.9;\n"
                 "  option dhcp-server-identifier 198.51.100.1;\n  option domain-name-servers 198.51.100.53;\n"
                 "  expire 4 2024/01/18 10:00:00;\n}\n");
    f.root.Write("var/lib/dhcp/dhclient.c1.leases",
                 "lease {\n  interface \"c1\";\n  fixed-address 203.0.113.20;\n"
                 "  option dhcp-server-identifier 203.0.113.1;\n  option domain-name-servers 203.0.113.53;\n"
                 "  expire 4 2099/01/01 00:00:00;\n}\n");
    f.root.Write("etc/resolv.conf", "nameserver 192.0.2.53\n");

    const Lines report = f.Report();
    const Lines c0 = Block(report, "c0"), c1 = Block(report, "c1");
    ASSERT_EQ(c0.size(), 16u);
    ASSERT_EQ(c1.size(), 16u);
    EXPECT_EQ((Lines{c0[5], c0[9], c0[10], c0[12]}),
              (Lines{"DhcpEnabled=0", "DhcpServer=", "AutoconfigEnabled=0", "DnsServerList=192.0.2.53"}));
    EXPECT_EQ((Lines{c1[5], c1[9], c1[10], c1[12]}),
              (Lines{"DhcpEnabled=1", "DhcpServer=203.0.113.1", "AutoconfigEnabled=1", "DnsServerList=203.0.113.53"}));
}

// What a dump lists twice is one kernel object; addresses that differ in
// their peer's network are two, each with its lifetime; a gateway reached by
// several routes of a link is listed once, where its lowest metric puts it.
TEST(LinuxSource, DropsOnlyTrueRepeatsAndListsEachGatewayOnce) {
    Fixture f;
    KernelState& s = f.state;
    s.links = {Link(2, "ptp0"), Link(3, "eth0"), Link(2, "ptp0")};
    s.addresses = {
        {2, Ip("10.0.0.1"), 24, false, Ip("10.0.1.2")},
        {2, Ip("10.0.0.1"), 24, true, Ip("10.0.2.2")},
        {2, Ip("10.0.0.1"), 24, false, Ip("10.0.1.2")},   // the first again
        {2, Ip("10.0.0.1"), 24, false, Ip("10.0.1.77")},  // a peer in the first one's network: the same
        {2, Ip("10.0.0.1"), 16, false, Ip("10.0.1.2")},   // another prefix length
        {3, Ip("192.0.2.1"), 24, false, Ip("192.0.2.1")},
    };
    s.gateways = {{3, Ip("192.0.2.1"), 300}, {3, Ip("192.0.2.2"), 200}, {3, Ip("192.0.2.1"), 100},
                  {3, Ip("192.0.2.2"), 200}, {2, Ip("10.0.1.2"), 0}, {3, Ip("192.0.2.3"), 200}};

    const Lines report = f.Report();
    EXPECT_EQ(std::count(report.begin(), report.end(), "AdapterName=ptp0"), 1);
    const Lines ptp = Block(report, "ptp0");
    EXPECT_EQ(Lines(ptp.begin() + 5, ptp.begin() + 11),
              (Lines{"DhcpEnabled=1", "IpAddressList=10.0.0.1", "IpAddressList=10.0.0.1", "IpAddressList=10.0.0.1",
                     "IpMask=255.255.255.0", "GatewayList=10.0.1.2"}));
    const Lines eth = Block(report, "eth0");
    EXPECT_EQ(Lines(eth.begin() + 8, eth.begin() + 11),
              (Lines{"GatewayList=192.0.2.1", "GatewayList=192.0.2.2", "GatewayList=192.0.2.3"}));
    EXPECT_EQ(eth[11], "DhcpServer=");
}

}  // namespace
}  // namespace varnholt

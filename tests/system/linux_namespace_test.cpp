// The Linux source against a real kernel: network namespaces that the test
// sets up (veth pairs, a bridge, addresses, default routes, a resolv.conf of
// their own), compared with what `ip` says about the same namespace. Needs
// root and `ip netns`; skipped otherwise.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "sources/linux/kernel/netlink.h"
#include "sources/linux/system/network_namespace.h"
#include "sources/linux/source.h"
#include "report/adapter_report.h"
#include "report/string_line_list.h"
#include "support/commands.h"
#include "support/report_blocks.h"
#include "support/report_json.h"
#include "support/test_namespace.h"
#include "testing/temp_root.h"

namespace varnholt {
namespace {

using testing::Block;
using testing::Blocks;
using testing::CommandResult;
using testing::DaemonByPidFile;
using testing::HasProgram;
using testing::Lines;
using testing::Namespace;
using testing::Quoted;
using testing::ReadText;
using testing::Run;
using testing::SplitLines;

const std::string kReportProgram = Quoted(VARNHOLT_REPORT_PROGRAM);

// --- a minimal reading of `ip -j` output -----------------------------------

// The values of every "key": in `json`, in order (strings without quotes).
Lines Values(std::string_view json, std::string_view key) {
    Lines values;
    std::string pattern(1, '"');
    pattern.append(key).append("\":");
    for (std::size_t at = json.find(pattern); at != std::string_view::npos; at = json.find(pattern, at + 1)) {
        std::size_t start = at + pattern.size();
        if (start < json.size() && json[start] == '"') {
            const std::size_t end = json.find('"', start + 1);
            values.emplace_back(json.substr(start + 1, end - start - 1));
        } else {
            const std::size_t end = json.find_first_of(",}]", start);
            values.emplace_back(json.substr(start, end - start));
        }
    }
    return values;
}

// `json` cut before each occurrence of `opening` (the start of a top-level object).
std::vector<std::string_view> Objects(std::string_view json, std::string_view opening) {
    std::vector<std::string_view> objects;
    std::size_t at = json.find(opening);
    while (at != std::string_view::npos) {
        const std::size_t next = json.find(opening, at + 1);
        objects.push_back(json.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        at = next;
    }
    return objects;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string MaskOf(int prefix) {
    const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
    return std::to_string(mask >> 24) + "." + std::to_string((mask >> 16) & 255) + "." +
           std::to_string((mask >> 8) & 255) + "." + std::to_string(mask & 255);
}

TEST(LinuxNamespace, ReportAgreesWithIp) {
    Namespace ns;
    SKIP_UNLESS_NAMESPACES(ns);
    ASSERT_TRUE(ns.Ip({
        "link add name va0 type veth peer name vb0",
        "link add name va1 type veth peer name vb1",
        "link add name br0 type bridge",
        "link add name va2 type veth peer name vb2",
        "link set vb2 master br0",
        "link set va0 up", "link set vb0 up", "link set va1 up", "link set vb1 up",
        "link set br0 up", "link set va2 up", "link set vb2 up",
        // Several addresses on one link; vb0 and va2 keep none.
        "addr add 10.200.0.1/24 dev va0",
        "addr add 10.200.1.1/16 dev va0",
        "addr add 192.0.2.5/28 dev va0",
        // A lease-bound address, as a DHCP client adds it.
        "addr add 10.201.0.1/24 dev va1 valid_lft 3600 preferred_lft 3600",
        "addr add 169.254.10.20/16 dev vb1",
        "addr add 10.202.0.1/24 dev br0",
        // Default routes through two links with different metrics, and a
        // multipath one across both.
        "route add default via 10.200.0.254 dev va0 metric 200",
        "route add default via 10.202.0.254 dev br0 metric 100",
        "route add default metric 300 nexthop via 10.200.0.253 dev va0 nexthop via 10.201.0.253 dev va1",
    }));
    ns.SetResolvConf("nameserver 192.0.2.53\nnameserver 2001:db8::53\nnameserver 198.51.100.53\n");

    const CommandResult run = ns.Exec(kReportProgram);
    ASSERT_EQ(run.status, 0) << run.output;
    const auto blocks = Blocks(SplitLines(run.output));

    // Links in index order, loopback left out.
    std::vector<std::pair<int, std::string_view>> links;
    const std::string linkJson = ns.IpOutput("-j link show");
    for (std::string_view link : Objects(linkJson, "{\"ifindex\":")) {
        if (Values(link, "link_type").at(0) == "loopback") continue;
        links.emplace_back(std::stoi(Values(link, "ifindex").at(0)), link);
    }
    std::sort(links.begin(), links.end());
    ASSERT_EQ(blocks.size(), links.size()) << run.output;
    ASSERT_EQ(links.size(), 7u);

    const std::string addressJson = ns.IpOutput("-j -4 addr show");
    const std::string routeJson = ns.IpOutput("-j -4 route show table main default");
    for (std::size_t i = 0; i < links.size(); ++i) {
        const std::string name = Values(links[i].second, "ifname").at(0);
        SCOPED_TRACE(name);
        const auto& [reportName, block] = blocks[i];
        EXPECT_EQ(reportName, name);
        EXPECT_EQ(block.at("Index"), Lines{std::to_string(links[i].first)});
        EXPECT_EQ(block.at("Address"), Lines{Upper(Values(links[i].second, "address").at(0))});
        EXPECT_EQ(block.at("Type"), Lines{"6"});
        EXPECT_EQ(block.at("Description"), Lines{name == "br0" ? "bridge" : "veth"});

        // Addresses in ip's order, the mask of the first.
        Lines addresses, prefixes, lifetimes;
        for (std::string_view entry : Objects(addressJson, "{\"ifindex\":")) {
            if (Values(entry, "ifname").at(0) != name) continue;
            addresses = Values(entry, "local");
            prefixes = Values(entry, "prefixlen");
            lifetimes = Values(entry, "valid_life_time");
        }
        EXPECT_EQ(block.at("IpAddressList"), addresses.empty() ? Lines{"0.0.0.0"} : addresses);
        EXPECT_EQ(block.at("IpMask"), Lines{prefixes.empty() ? "0.0.0.0" : MaskOf(std::stoi(prefixes[0]))});

        // Gateways through this link, lowest metric first.
        std::vector<std::pair<int, std::string>> gateways;
        for (std::string_view route : Objects(routeJson, "{\"dst\":")) {
            const Lines metric = Values(route, "metric");
            const Lines via = Values(route, "gateway"), dev = Values(route, "dev");
            for (std::size_t hop = 0; hop < via.size() && hop < dev.size(); ++hop) {
                if (dev[hop] == name) gateways.emplace_back(metric.empty() ? 0 : std::stoi(metric[0]), via[hop]);
            }
        }
        std::stable_sort(gateways.begin(), gateways.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        Lines expectedGateways;
        for (const auto& gateway : gateways) expectedGateways.push_back(gateway.second);
        EXPECT_EQ(block.at("GatewayList"), expectedGateways.empty() ? Lines{"0.0.0.0"} : expectedGateways);

        const bool finite = std::any_of(lifetimes.begin(), lifetimes.end(),
                                        [](const std::string& l) { return l != "4294967295"; });
        const bool linkLocal = std::any_of(addresses.begin(), addresses.end(),
                                           [](const std::string& a) { return a.rfind("169.254.", 0) == 0; });
        EXPECT_EQ(finite, name == "va1");
        EXPECT_EQ(linkLocal, name == "vb1");
        EXPECT_EQ(block.at("DhcpEnabled"), Lines{finite ? "1" : "0"});
        EXPECT_EQ(block.at("AutoconfigActive"), Lines{linkLocal ? "1" : "0"});
        EXPECT_EQ(block.at("AutoconfigEnabled"), Lines{finite || linkLocal ? "1" : "0"});
        EXPECT_EQ(block.at("DhcpServer"), Lines{""});
        EXPECT_EQ(block.at("DnsServerList"), (Lines{"192.0.2.53", "198.51.100.53"}));
        EXPECT_EQ(block.at("HaveWins"), Lines{"false"});
    }
}

// The JSON report and the text report of one namespace, each run once: the
// JSON written back as text lines (json_as_text.jq) gives the text report
// line for line, and carries the masks that the text report leaves out.
TEST(LinuxNamespace, JsonReportSaysWhatTheTextReportSays) {
    Namespace ns;
    SKIP_UNLESS_NAMESPACES(ns);
    ASSERT_TRUE(ns.Ip({
        "link add name ja0 type veth peer name jb0",
        "link add name ja1 type veth peer name jb1",
        "link set ja0 up", "link set jb0 up", "link set ja1 up", "link set jb1 up",
        "addr add 10.230.0.1/24 dev ja0",
        "addr add 10.231.0.1/16 dev ja0",
        "addr add 192.0.2.9/30 dev ja0",
        "addr add 10.232.0.1/24 dev ja1 valid_lft 3600 preferred_lft 3600",
        "addr add 169.254.7.7/16 dev jb1",
        "route add default via 10.230.0.254 dev ja0 metric 50",
        "route add default via 10.232.0.254 dev ja1 metric 10",
    }));
    ns.SetResolvConf("nameserver 192.0.2.53\nnameserver 198.51.100.53\n");

    const std::string dir = "/tmp/" + ns.name();
    std::filesystem::create_directories(dir);
    struct Cleanup {
        std::string dir;
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    } cleanup{dir};
    const CommandResult text = ns.Exec(kReportProgram + " > " + dir + "/text");
    const CommandResult json = ns.Exec(kReportProgram + " --json > " + dir + "/json");
    ASSERT_EQ(text.status, 0) << text.output;
    ASSERT_EQ(json.status, 0) << json.output;
    EXPECT_EQ(json.output, "") << "nothing on standard error";

    const CommandResult parsed = varnholt::Run("python3 -m json.tool " + dir + "/json");
    EXPECT_EQ(parsed.status, 0) << parsed.output;
    const CommandResult valid = testing::ValidateReportJson(dir + "/json");
    EXPECT_EQ(valid.status, 0) << valid.output;
    const CommandResult asText = testing::ReportJsonAsText(dir + "/json");
    ASSERT_EQ(asText.status, 0) << asText.output;
    const std::string textReport = varnholt::Run("cat " + dir + "/text").output;
    EXPECT_EQ(asText.output, textReport);
    EXPECT_EQ(Blocks(SplitLines(textReport)).size(), 4u) << textReport;

    // Every address with its own mask, in the text report's order.
    const CommandResult masks = varnholt::Run("jq -r '.adapters[] | select(.AdapterName == \"ja0\") | .IpAddressList[] "
                                    "| .IpAddress + \"/\" + .IpMask' " + dir + "/json");
    EXPECT_EQ(SplitLines(masks.output),
              (Lines{"10.230.0.1/255.255.255.0", "10.231.0.1/255.255.0.0", "192.0.2.9/255.255.255.252"}));
    // Typed values: numbers, booleans, null for no DHCP server.
    const CommandResult types = varnholt::Run("jq -r '.adapters[] | select(.AdapterName == \"ja1\") "
                                    "| [(.Index | type), (.DhcpEnabled | tostring), (.DhcpServer | type), "
                                    "(.GatewayList | tostring)] | join(\" \")' " + dir + "/json");
    EXPECT_EQ(types.output, "number true null [\"10.232.0.254\"]\n");
}

TEST(LinuxNamespace, RoutesThroughNexthopObjectsGiveTheirGateways) {
    Namespace ns;
    SKIP_UNLESS_NAMESPACES(ns);
    ASSERT_TRUE(ns.Ip({
        "link add name x0 type veth peer name x1", "link set x0 up", "link set x1 up",
        "addr add 10.220.0.1/24 dev x0", "addr add 10.221.0.1/24 dev x1",
        "nexthop add id 7 via 10.220.0.254 dev x0", "nexthop add id 8 via 10.221.0.254 dev x1",
        "nexthop add id 6 via 10.220.0.253 dev x0", "nexthop add id 9 group 7/8",
        "route add default nhid 7 metric 20", "route add default nhid 9 metric 10",
        "route add default nhid 6 metric 15",
    }));
    // Without the compatibility mode the kernel names only the object ids.
    const CommandResult off = ns.Exec("sh -c 'echo 0 > /proc/sys/net/ipv4/nexthop_compat_mode'");
    ASSERT_EQ(off.status, 0) << off.output;

    const CommandResult run = ns.Exec(kReportProgram);
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, Lines> gateways;
    for (const auto& [name, block] : Blocks(SplitLines(run.output))) gateways[name] = block.at("GatewayList");
    // 10.220.0.254 is reached through the group (metric 10) and alone
    // (metric 20): listed once, where its best route puts it.
    EXPECT_EQ(gateways["x0"], (Lines{"10.220.0.254", "10.220.0.253"}));
    EXPECT_EQ(gateways["x1"], Lines{"10.221.0.254"});
}

// One gateway through several default routes of a link (other metrics, a
// `tos` route, a multipath hop) is listed once, at its best route.
TEST(LinuxNamespace, AGatewayIsListedOnceAtItsBestRoute) {
    Namespace ns;
    SKIP_UNLESS_NAMESPACES(ns);
    ASSERT_TRUE(ns.Ip({
        "link add name g0 type veth peer name g1", "link set g0 up", "link set g1 up",
        "addr add 10.240.0.1/24 dev g0", "addr add 10.241.0.1/24 dev g1",
        "route add default via 10.240.0.254 dev g0 metric 300",
        "route add default via 10.240.0.253 dev g0 metric 200",
        "route add default via 10.240.0.254 dev g0 metric 100 tos 0x10",
        "route add default metric 50 nexthop via 10.240.0.252 dev g0 nexthop via 10.241.0.254 dev g1",
        "route add default metric 60 nexthop via 10.240.0.252 dev g0 nexthop via 10.241.0.254 dev g1 "
        "nexthop via 10.240.0.253 dev g0",
    }));
    const CommandResult run = ns.Exec(kReportProgram);
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, Lines> gateways;
    for (const auto& [name, block] : Blocks(SplitLines(run.output))) gateways[name] = block.at("GatewayList");
    EXPECT_EQ(gateways["g0"], (Lines{"10.240.0.252", "10.240.0.253", "10.240.0.254"}));
    EXPECT_EQ(gateways["g1"], Lines{"10.241.0.254"});
}

// A link's kernel message can be larger than one dump batch (here about 40
// KB of alternative names); the report reads it whole, as `ip link` does.
TEST(LinuxNamespace, ALinkLargerThanADumpBatchIsReported) {
    Namespace ns;
    SKIP_UNLESS_NAMESPACES(ns);
    ASSERT_TRUE(ns.Ip({"link add name big0 type veth peer name big1", "addr add 10.250.0.1/24 dev big0"}));
    const std::string batch = "/tmp/" + ns.name() + ".batch";
    {
        std::ofstream commands(batch);
        for (int i = 100; i < 400; ++i) {
            commands << "link property add dev big0 altname " << std::string(117, 'x') << i << "\n";
        }
    }
    const CommandResult added = varnholt::Run("ip -n " + ns.name() + " -batch " + batch);
    std::filesystem::remove(batch);
    ASSERT_EQ(added.status, 0) << added.output;
    ASSERT_GT(ns.IpOutput("link show dev big0").size(), 32u * 1024);

    const CommandResult run = ns.Exec(kReportProgram);
    ASSERT_EQ(run.status, 0) << run.output;
    const auto blocks = Blocks(SplitLines(run.output));
    ASSERT_EQ(blocks.size(), 2u) << run.output;
    std::map<std::string, Lines> addresses;
    for (const auto& [name, block] : blocks) addresses[name] = block.at("IpAddressList");
    EXPECT_EQ(addresses["big0"], Lines{"10.250.0.1"});
    EXPECT_EQ(addresses["big1"], Lines{"0.0.0.0"});
}

// Two kernel addresses with one local address and prefix length but other
// peers are two addresses, each with its own lifetime, in either order.
TEST(LinuxNamespace, AddressesThatDifferOnlyInTheirPeerAreBothReported) {
    Namespace ns;
    SKIP_UNLESS_NAMESPACES(ns);
    ASSERT_TRUE(ns.Ip({
        "link add name p0 type veth peer name p1",
        "addr add 10.0.0.1 peer 10.0.1.2/24 dev p0",
        "addr add 10.0.0.1 peer 10.0.2.2/24 dev p0 valid_lft 9922 preferred_lft 75",
        "addr add 10.0.0.1 peer 10.0.2.2/24 dev p1 valid_lft 9922 preferred_lft 75",
        "addr add 10.0.0.1 peer 10.0.1.2/24 dev p1",
    }));
    const CommandResult run = ns.Exec(kReportProgram);
    ASSERT_EQ(run.status, 0) << run.output;
    for (const auto& [name, block] : Blocks(SplitLines(run.output))) {
        SCOPED_TRACE(name);
        EXPECT_EQ(block.at("IpAddressList"), (Lines{"10.0.0.1", "10.0.0.1"}));
        EXPECT_EQ(block.at("DhcpEnabled"), Lines{"1"});
    }
}

TEST(LinuxNamespace, LeaseFilesOfAFixtureRootDescribeRealLinks) {
    Namespace ns;
    SKIP_UNLESS_NAMESPACES(ns);
    // Enough links that the first 4096-byte buffer is too small.
    for (int pair = 0; pair < 4; ++pair) {
        const std::string n = std::to_string(pair);
        ASSERT_TRUE(ns.Ip({"link add name lease" + n + " type veth peer name peer" + n}));
    }
    ASSERT_TRUE(ns.Ip({"addr add 10.210.0.2/24 dev lease0"}));
    const std::string index = Values(ns.IpOutput("-j link show dev lease0"), "ifindex").at(0);

    testing::TempRoot root;
    root.Write("run/systemd/netif/leases/" + index, "ADDRESS=10.210.0.2\nSERVER_ADDRESS=10.210.0.1\nDNS=10.210.0.53\n");
    root.Write("etc/resolv.conf", "nameserver 192.0.2.99\n");

    Lines report;
    int snapshots = 0;
    ns.Enter([&] {
        LinuxAdapterSource source(root.Path());
        StringLineList lines;
        WriteAdapterReport(source, lines);
        report = lines.Lines();
        snapshots = source.SnapshotsTaken();
    });
    EXPECT_EQ(snapshots, 1) << "the retry with a larger buffer reuses the first look";
    const auto blocks = Blocks(report);
    ASSERT_EQ(blocks.size(), 8u);
    for (const auto& [name, block] : blocks) {
        SCOPED_TRACE(name);
        const bool leased = name == "lease0";
        EXPECT_EQ(block.at("DhcpEnabled"), Lines{leased ? "1" : "0"});
        EXPECT_EQ(block.at("DhcpServer"), Lines{leased ? "10.210.0.1" : ""});
        EXPECT_EQ(block.at("DnsServerList"), Lines{leased ? "10.210.0.53" : "192.0.2.99"});
        EXPECT_EQ(block.at("Description"), Lines{"veth"});
    }
}

// Link names may hold control characters and line separators: the report
// shows them as escapes, and each link keeps one block of 17 lines.
TEST(LinuxNamespace, LinkNamesWithControlsAreShownAsEscapes) {
    Namespace ns;
    SKIP_UNLESS_NAMESPACES(ns);
    ASSERT_TRUE(ns.Ip({"link add name '\x1B[2J\x1B[31mOK' type veth peer name 'e\xE2\x80\xA9Index=1'"}));
    const CommandResult run = ns.Exec(kReportProgram);
    ASSERT_EQ(run.status, 0) << run.output;
    const Lines lines = SplitLines(run.output);
    ASSERT_EQ(lines.size(), 2u * 17) << run.output;
    Lines names = {lines[0], lines[17]};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Lines{"AdapterName=\\x1B[2J\\x1B[31mOK", "AdapterName=e\\u2029Index=1"}));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Index=", 0) == 0; }), 2);
}

// Inside another network namespace than PID 1's the network managers' files
// named by interface index describe the host's links: they are ignored.
// The fixture root's proc is the system's, so the namespaces are real.
TEST(LinuxNamespace, StateFilesByIndexOfTheManagersNamespaceAreIgnored) {
    Namespace ns;
    SKIP_UNLESS_NAMESPACES(ns);
    ASSERT_TRUE(ns.Ip({"link add name st0 type veth peer name st1", "addr add 10.211.0.2/24 dev st0"}));
    const std::string index = Values(ns.IpOutput("-j link show dev st0"), "ifindex").at(0);

    testing::TempRoot root;
    root.Symlink("proc", "/proc");
    root.Write("run/systemd/netif/leases/" + index, "ADDRESS=10.211.0.2\nSERVER_ADDRESS=10.211.0.1\nDNS=10.211.0.53\n");
    root.Write("run/NetworkManager/devices/" + index, "[dhcp4]\ndhcp_server_identifier=10.211.0.9\n");
    root.Write("run/systemd/resolve/netif/" + index, "SERVERS=10.211.0.54\n");
    root.Write("etc/resolv.conf", "nameserver 192.0.2.99\n");
    const RootFiles files(root.Path());
    ASSERT_EQ(NetworkNamespaceOfInit(files), NamespaceMatch::kSame) << "this test runs in PID 1's namespace";

    NamespaceMatch inside = NamespaceMatch::kUnknown;
    Lines report;
    ns.Enter([&] {
        inside = NetworkNamespaceOfInit(files);
        LinuxAdapterSource source(root.Path());
        StringLineList lines;
        WriteAdapterReport(source, lines);
        report = lines.Lines();
    });
    EXPECT_EQ(inside, NamespaceMatch::kOther);
    const auto blocks = Blocks(report);
    ASSERT_EQ(blocks.size(), 2u);
    for (const auto& [name, block] : blocks) {
        SCOPED_TRACE(name);
        EXPECT_EQ(block.at("DhcpEnabled"), Lines{"0"});
        EXPECT_EQ(block.at("DhcpServer"), Lines{""});
        EXPECT_EQ(block.at("DnsServerList"), Lines{"192.0.2.99"});
    }
}

// A real exchange: dnsmasq in one namespace, dhclient in another. A DHCPv6
// server's option text that reads as an IPv4 lease block for c0, which
// dhclient -6 stores verbatim in its database, gives c0 no DHCP server and
// no DNS server; the IPv4 lease that dhclient takes on c1 is reported.
TEST(LinuxNamespace, TextFromADhcpv6ServerPlantsNoIpv4Lease) {
    Namespace server, client;
    SKIP_UNLESS_NAMESPACES(server);
    SKIP_UNLESS_NAMESPACES(client);
    if (!HasProgram("dnsmasq") || !HasProgram("dhclient")) GTEST_SKIP() << "needs dnsmasq and dhclient";
    // Without duplicate address detection the addresses are soon usable:
    // dhclient -6 binds to c0's link-local address and dnsmasq answers from
    // s0's, and a bind to an address that is still tentative fails (dhclient
    // exits 1 at once), so both links are waited for until none is.
    for (const Namespace* ns : {&server, &client}) {
        const CommandResult dad = ns->Exec("sysctl -qw net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0");
        ASSERT_EQ(dad.status, 0) << dad.output;
    }
    ASSERT_TRUE(server.Ip({
        "link add s0 type veth peer name c0 netns " + client.name(),
        "link add s1 type veth peer name c1 netns " + client.name(),
        "addr add 2001:db8:17::1/64 dev s0", "addr add 10.217.1.1/24 dev s1",
        "link set s0 up", "link set s1 up",
    }));
    ASSERT_TRUE(client.Ip({"link set c0 up", "link set c1 up"}));
    ASSERT_TRUE(server.WaitForUsableIpv6("s0"));
    ASSERT_TRUE(client.WaitForUsableIpv6("c0"));

    testing::TempRoot root;
    const std::string planted =
        "x;lease {interface c0; option dhcp-server-identifier 203.0.113.66; option domain-name-servers 203.0.113.53;}";
    DaemonByPidFile dnsmasq(root.Path() + "/dnsmasq.pid");
    const CommandResult served = server.Exec(
        "dnsmasq --conf-file=/dev/null --port=0 --interface=s0 --interface=s1 --bind-interfaces"
        " --dhcp-range=2001:db8:17::100,2001:db8:17::1ff,64 --dhcp-range=10.217.1.100,10.217.1.200,255.255.255.0"
        " --dhcp-option=option:dns-server,10.217.1.53 '--dhcp-option=option6:bootfile-url,\"" + planted + "\"'"
        " --dhcp-leasefile=" + root.Path() + "/dnsmasq.leases --pid-file=" + root.Path() + "/dnsmasq.pid");
    ASSERT_EQ(served.status, 0) << served.output;

    // dhclient without its script: it only takes the leases and writes its
    // databases, where a stand-alone dhclient keeps them.
    root.Write("dhclient.conf", "also request dhcp6.bootfile-url;\n");
    root.Write("var/lib/dhcp/.keep", "");
    const std::string dhclient = "timeout 60 dhclient -1 -sf /bin/true -cf " + root.Path() + "/dhclient.conf";
    DaemonByPidFile dhclient6(root.Path() + "/dhclient6.pid"), dhclient4(root.Path() + "/dhclient4.pid");
    const CommandResult six = client.Exec(dhclient + " -6 -lf " + root.Path() + "/var/lib/dhcp/dhclient6.leases -pf " +
                                          root.Path() + "/dhclient6.pid c0");
    ASSERT_EQ(six.status, 0) << six.output;
    const CommandResult four = client.Exec(dhclient + " -4 -lf " + root.Path() + "/var/lib/dhcp/dhclient.leases -pf " +
                                           root.Path() + "/dhclient4.pid c1");
    ASSERT_EQ(four.status, 0) << four.output;
    const std::string database6 = ReadText(root.Path() + "/var/lib/dhcp/dhclient6.leases");
    ASSERT_NE(database6.find("lease6 {"), std::string::npos) << database6;
    ASSERT_NE(database6.find("203.0.113.66"), std::string::npos) << "the server's text is stored:\n" << database6;
    // The IPv4 lease's address on c1, as dhclient's script would set it: a
    // lease counts only while its address is on the link.
    const std::string database4 = ReadText(root.Path() + "/var/lib/dhcp/dhclient.leases");
    const std::size_t fixed = database4.find("fixed-address ");
    ASSERT_NE(fixed, std::string::npos) << database4;
    const std::string leased = database4.substr(fixed + 14, database4.find(';', fixed) - fixed - 14);
    ASSERT_TRUE(client.Ip({"addr add " + leased + "/24 dev c1 valid_lft 3600 preferred_lft 3600"}));

    root.Write("etc/resolv.conf", "nameserver 192.0.2.99\n");
    Lines report;
    client.Enter([&] {
        LinuxAdapterSource source(root.Path());
        StringLineList lines;
        WriteAdapterReport(source, lines);
        report = lines.Lines();
    });
    std::map<std::string, Block> blocks;
    for (const auto& [name, block] : Blocks(report)) blocks[name] = block;
    ASSERT_EQ(blocks.count("c0"), 1u) << database6;
    EXPECT_EQ(blocks["c0"].at("DhcpEnabled"), Lines{"0"});
    EXPECT_EQ(blocks["c0"].at("DhcpServer"), Lines{""});
    EXPECT_EQ(blocks["c0"].at("DnsServerList"), Lines{"192.0.2.99"});
    ASSERT_EQ(blocks.count("c1"), 1u);
    EXPECT_EQ(blocks["c1"].at("DhcpEnabled"), Lines{"1"});
    EXPECT_EQ(blocks["c1"].at("DhcpServer"), Lines{"10.217.1.1"});
    EXPECT_EQ(blocks["c1"].at("DnsServerList"), Lines{"10.217.1.53"});
}

// A reader that goes away after one line (`| head -n 1`) ends the report by
// SIGPIPE at its next write, silently, as it ends other filters: also when
// the parent left SIGPIPE ignored (a shell's trap '' PIPE) or ignored and
// blocked. 300 veth pairs give a report far larger than a pipe holds (64
// KiB) and head's one read, so a write surely meets the closed pipe.
TEST(LinuxNamespace, AReaderThatGoesAwayEndsTheReportBySigpipe) {
    Namespace ns;
    SKIP_UNLESS_NAMESPACES(ns);
    if (!HasProgram("bash") || !HasProgram("python3")) GTEST_SKIP() << "needs bash and python3";
    const std::string batch = "/tmp/" + ns.name() + ".batch";
    {
        std::ofstream commands(batch);
        for (int i = 0; i < 300; ++i) commands << "link add p" << i << " type veth peer name q" << i << "\n";
    }
    const CommandResult added = varnholt::Run("ip -n " + ns.name() + " -batch " + batch);
    std::filesystem::remove(batch);
    ASSERT_EQ(added.status, 0) << added.output;

    const std::string errors = "/tmp/" + ns.name() + ".stderr";
    const std::string blockingParent =
        "python3 -c 'import os, signal, sys; signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGPIPE}); "
        "os.execv(sys.argv[1], sys.argv[1:])' ";
    const struct {
        const char* parent;
        std::string prefix;  // before the program's path
    } parents[] = {{"default", ""}, {"ignoring", "trap '' PIPE; "}, {"ignoring and blocking", blockingParent}};
    for (const auto& [parent, prefix] : parents) {
        for (const std::string option : {"", " --json"}) {
            SCOPED_TRACE(std::string("parent ") + parent + ", varnholt-report" + option);
            const std::string pipeline = prefix + kReportProgram + option + " 2>" + Quoted(errors) +
                                         " | head -n 1; echo \"exit ${PIPESTATUS[0]}\"";
            const CommandResult run = ns.Exec("bash -c " + Quoted(pipeline));
            EXPECT_EQ(run.status, 0) << run.output;
            const std::string firstLine = option.empty() ? "AdapterName=" : "{";
            EXPECT_EQ(run.output.rfind(firstLine, 0), 0u) << run.output;
            EXPECT_NE(run.output.find("\nexit 141\n"), std::string::npos) << "not ended by SIGPIPE: " << run.output;
            EXPECT_EQ(ReadText(errors), "");
        }
    }
    std::filesystem::remove(errors);
}

// A parser that throws (std::bad_alloc) in the middle of a dump: libnl is C
// code, and unwinding through it would skip freeing what it holds. The dump
// stops there and the exception comes out after libnl has returned.
TEST(LinuxNetlink, WhatAParserThrowsStopsTheDumpAndReachesTheCaller) {
    std::string failure;
    if (!VisitLinkDump([](const nlmsghdr&) {}, failure)) GTEST_SKIP() << failure;
    int messages = 0;
    auto throwing = [&](const nlmsghdr&) {
        ++messages;
        throw std::bad_alloc();
    };
    EXPECT_THROW(VisitLinkDump(throwing, failure), std::bad_alloc);
    EXPECT_EQ(messages, 1);
}

}  // namespace
}  // namespace varnholt

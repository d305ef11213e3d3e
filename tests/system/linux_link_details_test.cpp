// What the JSON report adds of each link (LinuxAdapterSource::GetLinkDetails,
// printed by link_details_probe inside a namespace) against what `ip -j` and
// sysfs say of the same namespace: links of every kind the kernel makes here
// (veth, bridge, macvlan, vxlan, tun), each with an MTU of its own, some
// down, with IPv4 and IPv6 addresses in every DAD state, and IPv6 default
// routes; and the JSON report of that namespace against both. Needs root,
// `ip netns` and jq; skipped otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/commands.h"
#include "support/report_json.h"
#include "support/test_namespace.h"

namespace varnholt {
namespace {

using testing::CommandResult;
using testing::HasProgram;
using testing::Namespace;
using testing::Quoted;
using testing::Run;
using testing::SplitLines;

const std::string kProbe = Quoted(VARNHOLT_LINK_DETAILS_PROBE);
const std::string kReportProgram = Quoted(VARNHOLT_REPORT_PROGRAM);

// The lines of `kind` ("addr6 ..."), in order.
std::vector<std::string> LinesOf(const std::vector<std::string>& lines, const std::string& kind) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.rfind(kind + " ", 0) == 0) found.push_back(line);
    }
    return found;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// `line` without its word at `position` (from 0).
std::string WithoutWord(const std::string& line, std::size_t position) {
    const std::vector<std::string> words = Words(line);
    std::string kept;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i == position) continue;
        if (!kept.empty()) kept += ' ';
        kept += words[i];
    }
    return kept;
}

// `ip -j` of the namespace through a jq program, as lines.
std::vector<std::string> IpThroughJq(const Namespace& ns, const std::string& command, const std::string& program) {
    return SplitLines(ns.IpOutput(command + " | jq -r " + Quoted(program)));
}

// Waits up to a generous limit for `done`; false when it never came.
template <typename Done>
bool WaitFor(Done done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

TEST(LinuxLinkDetails, AgreeWithIpAndSysfs) {
    Namespace ns("varnholt-details");
    SKIP_UNLESS_NAMESPACES(ns);
    if (!HasProgram("jq")) GTEST_SKIP() << "jq is not installed";
    // No address is made by the kernel on its own (addrgenmode none), so
    // every address and its state is the test's: `nodad` ones are
    // preferred (or deprecated) at once, the others stay tentative on links
    // whose duplicate address detection waits 100 s between probes, and one
    // on lb0, which takes la0's address with detection at the normal pace,
    // becomes a duplicate.
    std::vector<std::string> setup = {
        "link add name la0 type veth peer name lb0",
        "link add name lc0 type veth peer name ld0",
        "link add name br0 type bridge",
        "link add name mv0 link la0 type macvlan mode bridge",
        "link add name vx0 type vxlan id 42 dstport 4789",
        "tuntap add dev tn0 mode tun",
        "link set la0 mtu 1400", "link set lb0 mtu 1450", "link set lc0 mtu 1500", "link set ld0 mtu 1300",
        "link set br0 mtu 1480", "link set mv0 mtu 1380", "link set vx0 mtu 1350", "link set tn0 mtu 1280",
    };
    const std::vector<std::string> links = {"la0", "lb0", "lc0", "ld0", "br0", "mv0", "vx0", "tn0"};
    for (const std::string& link : links) setup.push_back("link set " + link + " addrgenmode none");
    ASSERT_TRUE(ns.Ip(setup));
    for (const char* link : {"la0", "lc0", "br0", "mv0", "vx0", "tn0"}) {
        const CommandResult slow = ns.Exec("sysctl -qw net.ipv6.neigh." + std::string(link) + ".retrans_time_ms=100000");
        ASSERT_EQ(slow.status, 0) << slow.output;
    }
    setup.clear();
    // Up: la0, lb0, lc0 (its peer ld0 down), br0 (no ports), mv0, tn0 (no
    // process holds it). Down: ld0, vx0.
    for (const char* link : {"la0", "lb0", "lc0", "br0", "mv0", "tn0"}) setup.push_back("link set " + std::string(link) + " up");
    for (std::size_t i = 0; i < links.size(); ++i) {
        const std::string n = std::to_string(i + 1), dev = " dev " + links[i];
        setup.push_back("addr add 10.40." + n + ".1/24" + dev);
        setup.push_back("addr add 2001:db8:" + n + "::1/64" + dev + " nodad");
        setup.push_back("addr add fe80::" + n + ":1/64" + dev + " nodad");
        setup.push_back("addr add 2001:db8:" + n + "::d/64" + dev + " preferred_lft 0 nodad");
        if (links[i] != "lb0") setup.push_back("addr add 2001:db8:" + n + "::7/64" + dev);
    }
    setup.push_back("addr add 2001:db8:99::1/64 dev la0 nodad");
    setup.push_back("addr add 2001:db8:99::1/64 dev lb0");
    // Default routes with different metrics, a multipath one across two
    // links and one route to a network, which is no default route.
    setup.push_back("-6 route add default via fe80::fe dev la0 metric 100");
    setup.push_back("-6 route add default via fe80::fd dev mv0 metric 50");
    setup.push_back("-6 route add default via fe80::fc dev la0 metric 20");
    setup.push_back("-6 route add default metric 300 nexthop via fe80::2 dev la0 nexthop via fe80::3 dev lb0");
    setup.push_back("-6 route add 2001:db8:77::/48 via fe80::9 dev la0");
    ASSERT_TRUE(ns.Ip(setup));
    ns.SetResolvConf("nameserver 192.0.2.53\nnameserver 2001:db8::53\nnameserver fe80::53%la0\n"
                     "nameserver 2001:db8::54\n");
    ASSERT_TRUE(WaitFor([&] { return ns.IpOutput("-6 addr show dev lb0").find("dadfailed") != std::string::npos; }))
        << ns.IpOutput("-6 addr show dev lb0");

    const CommandResult run = ns.Exec(kProbe);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> probe = SplitLines(run.output);

    // Links: index, MTU and state, as ip names them in RFC 2863's words.
    const std::vector<std::string> ipLinks = IpThroughJq(
        ns, "-j link show",
        R"jq(.[] | select(.link_type != "loopback") | "\(.ifindex) \(.ifname) \(.mtu) \(.operstate)")jq");
    ASSERT_EQ(ipLinks.size(), links.size()) << ::testing::PrintToString(ipLinks);
    const std::map<std::string, std::string> kStates = {
        {"UP", "up"}, {"DOWN", "down"}, {"TESTING", "testing"}, {"UNKNOWN", "unknown"},
        {"DORMANT", "dormant"}, {"NOTPRESENT", "notPresent"}, {"LOWERLAYERDOWN", "lowerLayerDown"}};
    const std::vector<std::string> probeLinks = LinesOf(probe, "link");
    ASSERT_EQ(probeLinks.size(), ipLinks.size()) << run.output;
    std::map<std::string, std::string> indexOf;
    std::set<std::string> statesSeen;
    for (std::size_t i = 0; i < ipLinks.size(); ++i) {
        const std::vector<std::string> ip = Words(ipLinks[i]);
        ASSERT_EQ(ip.size(), 4u) << ipLinks[i];
        SCOPED_TRACE(ip[1]);
        indexOf[ip[1]] = ip[0];
        const CommandResult speed = ns.Exec("cat /sys/class/net/" + ip[1] + "/speed");
        const std::string expectedSpeed = speed.status != 0 || Words(speed.output) == std::vector<std::string>{"-1"}
                                              ? "null"
                                              : Words(speed.output).at(0) + "000000";
        statesSeen.insert(kStates.at(ip[3]));
        EXPECT_EQ(Words(probeLinks[i]),
                  (std::vector<std::string>{"link", ip[0], ip[2], kStates.at(ip[3]), expectedSpeed, "null"}));
    }
    // Not every state can be made here, but more than one is.
    EXPECT_TRUE(statesSeen.count("up") && statesSeen.count("down")) << run.output;

    // IPv6 addresses: each link's in kernel order, with scope, state and
    // lifetimes. The scope is the JSON report's (below), which the probe
    // does not print.
    const std::vector<std::string> ipAddresses = IpThroughJq(ns, "-j -6 addr show", R"jq(.[] | .ifindex as $i | .addr_info[] | "addr6 \($i) \(.local) \(.prefixlen) \(.scope) \(if .dadfailed then "duplicate" elif .tentative then "tentative" elif .deprecated then "deprecated" else "preferred" end) \(.preferred_life_time) \(.valid_life_time)")jq");
    std::vector<std::string> addressesWithoutScopes;
    for (const std::string& line : ipAddresses) addressesWithoutScopes.push_back(WithoutWord(line, 4));
    EXPECT_EQ(LinesOf(probe, "addr6"), addressesWithoutScopes);
    std::set<std::string> addressStates;
    for (const std::string& line : ipAddresses) addressStates.insert(Words(line).at(5));
    EXPECT_EQ(addressStates, (std::set<std::string>{"preferred", "deprecated", "tentative", "duplicate"}));
    for (const std::string& link : links) {
        SCOPED_TRACE(link);
        const std::string global = "2001:db8:" + std::to_string(&link - links.data() + 1) + "::1";
        EXPECT_NE(std::find_if(ipAddresses.begin(), ipAddresses.end(),
                               [&](const std::string& line) { return Words(line).at(2) == global; }),
                  ipAddresses.end());
    }

    // Default routes: per link, lowest metric first, each gateway once.
    std::map<std::string, std::vector<std::pair<long, std::string>>> hops;
    for (const std::string& line :
         IpThroughJq(ns, "-j -6 route show table main default",
                     R"jq(.[] | (.metric // 0) as $m | (if .nexthops then .nexthops[] else . end) | select(.gateway) | "\($m) \(.dev) \(.gateway)")jq")) {
        const std::vector<std::string> words = Words(line);
        hops[indexOf.at(words.at(1))].emplace_back(std::stol(words.at(0)), words.at(2));
    }
    std::vector<std::string> expectedGateways;
    for (const std::string& ipLink : ipLinks) {
        const std::string index = Words(ipLink).at(0);
        auto& list = hops[index];
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::set<std::string> seen;
        for (const auto& hop : list) {
            if (seen.insert(hop.second).second) expectedGateways.push_back("gw6 " + index + " " + hop.second);
        }
    }
    EXPECT_EQ(LinesOf(probe, "gw6"), expectedGateways);
    EXPECT_EQ(expectedGateways.size(), 5u) << "la0 three, mv0 one, lb0 one";

    // The resolver's IPv6 servers: of resolv.conf's first three, the IPv6
    // ones, zone dropped, for every link.
    std::vector<std::string> expectedServers;
    for (const std::string& ipLink : ipLinks) {
        const std::string index = Words(ipLink).at(0);
        expectedServers.push_back("dns6 " + index + " 2001:db8::53");
        expectedServers.push_back("dns6 " + index + " fe80::53");
    }
    EXPECT_EQ(LinesOf(probe, "dns6"), expectedServers);

    // The JSON report of the same namespace: it follows the schema, and its
    // further keys say what the probe's facts say (the JSON has no
    // lifetimes). The facts stand still meanwhile: no address changes state
    // within the 100 s of a probe.
    const CommandResult document = ns.Exec(kReportProgram + " --json");
    ASSERT_EQ(document.status, 0) << document.output;
    const std::string path = ::testing::TempDir() + "link-details-" + ns.name() + ".json";
    ASSERT_TRUE(testing::WriteText(path, document.output));
    const CommandResult valid = testing::ValidateReportJson(path);
    EXPECT_EQ(valid.status, 0) << valid.output;
    const std::vector<std::string> json = SplitLines(
        testing::Run("jq -r " +
            Quoted(R"jq(.adapters[] | .Index as $i | "link \($i) \(.Mtu) \(.OperStatus) \(.LinkSpeed // "null") \(.DnsSuffix // "null")", (.Ipv6AddressList[] | "addr6 \($i) \(.IpAddress) \(.PrefixLength) \(.Scope) \(.State)"), (.Ipv6GatewayList[] | "gw6 \($i) \(.)"), (.Ipv6DnsServerList[] | "dns6 \($i) \(.)"))jq") +
            " " + Quoted(path))
            .output);
    testing::Run("rm -f " + Quoted(path));
    std::vector<std::string> addressesWithoutLifetimes;
    for (const std::string& line : ipAddresses) {
        addressesWithoutLifetimes.push_back(line.substr(0, line.rfind(' ', line.rfind(' ') - 1)));
    }
    EXPECT_EQ(LinesOf(json, "link"), probeLinks);
    EXPECT_EQ(LinesOf(json, "addr6"), addressesWithoutLifetimes);
    EXPECT_EQ(LinesOf(json, "gw6"), expectedGateways);
    EXPECT_EQ(LinesOf(json, "dns6"), expectedServers);
}

// Where routes name their nexthop objects only (nexthop_compat_mode off),
// the gateways come from the objects, as `ip -j nexthop` lists them.
TEST(LinuxLinkDetails, GatewaysOfNexthopObjects) {
    Namespace ns("varnholt-nexthops");
    SKIP_UNLESS_NAMESPACES(ns);
    if (!HasProgram("jq")) GTEST_SKIP() << "jq is not installed";
    ASSERT_TRUE(ns.Ip({"link add name na0 type veth peer name nb0", "link set na0 up", "link set nb0 up",
                       "nexthop add id 1 via fe80::1 dev na0", "nexthop add id 2 via fe80::2 dev nb0",
                       "nexthop add id 3 via fe80::3 dev na0", "nexthop add id 10 group 1/2",
                       "-6 route add default nhid 10 metric 10", "-6 route add default nhid 3 metric 5"}));
    const CommandResult off = ns.Exec("sysctl -qw net.ipv4.nexthop_compat_mode=0");
    if (off.status != 0) GTEST_SKIP() << "this kernel keeps nexthop objects in its routes: " << off.output;
    ASSERT_EQ(ns.IpOutput("-j -6 route show default").find("gateway"), std::string::npos)
        << "the routes still carry their next hops";

    // Each route's hops by the objects: id 10 is the group of 1 and 2.
    std::map<std::string, std::string> indexOf;
    for (const std::string& line : IpThroughJq(ns, "-j link show", R"jq(.[] | "\(.ifname) \(.ifindex)")jq")) {
        const std::vector<std::string> words = Words(line);
        indexOf[words.at(0)] = words.at(1);
    }
    std::map<std::string, std::string> hopOf;
    for (const std::string& line :
         IpThroughJq(ns, "-j nexthop show", R"jq(.[] | select(.gateway) | "\(.id) \(.dev) \(.gateway)")jq")) {
        const std::vector<std::string> words = Words(line);
        hopOf[words.at(0)] = "gw6 " + indexOf.at(words.at(1)) + " " + words.at(2);
    }
    ASSERT_EQ(hopOf.size(), 3u);
    const std::vector<std::string> expected = {hopOf["3"], hopOf["1"], hopOf["2"]};  // metric 5, then 10

    const CommandResult run = ns.Exec(kProbe);
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> gateways = LinesOf(SplitLines(run.output), "gw6");
    // The probe lists them link by link, lowest metric first.
    std::vector<std::string> byLink = expected;
    std::stable_sort(byLink.begin(), byLink.end(), [](const std::string& a, const std::string& b) {
        return std::stoi(Words(a).at(1)) < std::stoi(Words(b).at(1));
    });
    EXPECT_EQ(gateways, byLink);
}

}  // namespace
}  // namespace varnholt

// dhcpcd in manager mode (started without interfaces, as its own service
// starts it): the links its configuration lets it serve run DHCP while it
// runs, lease or not.
#include <gtest/gtest.h>

#include <net/if_arp.h>

#include <string>
#include <vector>

#include "dhcpcd.h"
#include "testing/fixture_processes.h"
#include "testing/temp_root.h"

namespace varnholt {
namespace {

// Checks which links a dhcpcd manager counts as serving, first as a rule on its own and then
// through files on disk. The first test parses a configuration text and asks the rule about one
// link by name, ARP type and kind. The second writes a pid file, the process entries it points to
// and a name server file into a temporary root, then lets ReadDhcpcd fill LeaseCandidates for
// three links. No lease file is written there, so an enabled link rests on the live manager.
TEST(DhcpcdManager, ServesTheLinksItsConfigurationAllows) {
    struct Case {
        const char* what;
        std::string config, name;
        std::uint16_t arpType;
        std::string kind;
        bool serves;
    };
    // The ARP type cannot settle the answer alone: br0 and tap0 are Ethernet too and are refused
    // by kind, while a veth passes. An interface block lifts that refusal for the bridge it names.
    // Deny wins over allow, and an allow list shuts out a link it does not match.
    const std::vector<Case> cases = {
        {"an Ethernet link, no configuration", "", "eth0", ARPHRD_ETHER, "", true},
        {"a veth", "", "c0", ARPHRD_ETHER, "veth", true},
        {"loopback", "", "lo", ARPHRD_LOOPBACK, "", false},
        {"PPP", "", "ppp0", ARPHRD_PPP, "", false},
        {"a tunnel", "", "wg0", ARPHRD_NONE, "wireguard", false},
        {"a bridge", "", "br0", ARPHRD_ETHER, "bridge", false},
        {"a TAP device", "", "tap0", ARPHRD_ETHER, "tun", false},
        {"a bridge named by an interface block", "interface br0\n", "br0", ARPHRD_ETHER, "bridge", true},
        {"denied by a pattern", "denyinterfaces veth* c*\n", "c0", ARPHRD_ETHER, "veth", false},
        {"denied, comma-separated", "denyinterfaces eth1,c0\n", "c0", ARPHRD_ETHER, "veth", false},
        {"not denied", "denyinterfaces eth1\n", "c0", ARPHRD_ETHER, "veth", true},
        {"allowed by a pattern", "allowinterfaces eth*\n", "eth0", ARPHRD_ETHER, "", true},
        {"not among the allowed", "allowinterfaces eth*\n", "c0", ARPHRD_ETHER, "veth", false},
        {"allowed and denied: denied", "allowinterfaces eth*\ndenyinterfaces eth0\n", "eth0", ARPHRD_ETHER, "",
         false},
        {"IPv6 only", "ipv6only\n", "eth0", ARPHRD_ETHER, "", false},
        {"IPv4 off", "# comment\nnoipv4\n", "eth0", ARPHRD_ETHER, "", false},
        {"IPv4 off for another interface only", "interface eth1\nnoipv4\n", "eth0", ARPHRD_ETHER, "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DhcpcdManagerServes(ParseDhcpcdConfig(c.config), c.name, c.arpType, c.kind), c.serves) << c.what;
    }
}

// Debian 13's dhcpcd.service: one pid file, run/dhcpcd/pid, for all links.
TEST(DhcpcdManager, MarksEveryLinkItServesWhileItRuns) {
    struct Case {
        const char* what;
        std::string status;  // of the process the pid file names
        bool enabled;
    };
    const std::vector<Case> cases = {
        {"the manager runs", testing::kRootProcessStatus, true},
        {"a zombie manager", "State:\tZ (zombie)\nUid:\t0\t0\t0\t0\n", false},
        {"the pid is another user's dhcpcd now", "State:\tS (sleeping)\nUid:\t1000\t1000\t1000\t1000\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempRoot root;
        // This pid selects the proc/30 entries below. Only the status text differs between the
        // cases, so it alone decides the outcome.
        root.Write("run/dhcpcd/pid", "30\n");
        root.Write("proc/30/comm", "dhcpcd\n");
        root.Write("proc/30/status", c.status);
        // Present in each case, so an empty DNS list shows that the server was withheld, not that
        // there was none to read.
        root.Write("run/dhcpcd/hook-state/resolv.conf/eth0.dhcp", "nameserver 192.0.2.53\n");
        testing::CompleteFixtureProcesses(root, {"run/dhcpcd/pid", "proc/30/comm", "proc/30/status"});
        // Candidates are looked up by kernel index, not by position: links[0] is For(2) below.
        std::vector<KernelLink> links(3);
        links[0].index = 2;
        links[0].SetName("eth0");
        links[0].arpType = ARPHRD_ETHER;
        links[1].index = 3;
        links[1].SetName("br0");
        links[1].arpType = ARPHRD_ETHER;
        links[2].index = 4;
        links[2].SetName("ppp0");
        links[2].arpType = ARPHRD_PPP;
        const RootFiles files(root.Path());
        LeaseCandidates candidates(links, {}, 0);
        // br0 and eth0 share an ARP type, so only this callback tells them apart. ppp0 gets no
        // kind and is ruled out by its ARP type.
        ReadDhcpcd(files, candidates, links, [](const KernelLink& link) {
            return link.Name() == "br0" ? std::string_view("bridge") : std::string_view();
        });
        EXPECT_EQ(candidates.For(2).enabled, c.enabled);
        EXPECT_EQ(candidates.For(2).dns, c.enabled ? std::vector<std::string>{"192.0.2.53"} : std::vector<std::string>{});
        EXPECT_FALSE(candidates.For(3).enabled) << "a bridge";
        EXPECT_FALSE(candidates.For(4).enabled) << "PPP";
    }
}

}  // namespace
}  // namespace varnholt

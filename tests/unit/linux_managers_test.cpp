// A network manager's state files stay behind when it stops: NetworkManager's
// device states and profiles, and systemd-networkd's link states, count
// only while the manager runs, as the system bus (who owns its name) or
// its root pid file tells.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "sources/linux/dhcp/lease_index.h"
#include "testing/fixture_processes.h"
#include "testing/temp_root.h"

namespace varnholt {
namespace {

constexpr char kUuid[] = "5f2a4c1e-0b3d-4e5f-8a9b-0c1d2e3f4a5b";

std::vector<KernelLink> Lan0() {
    std::vector<KernelLink> links(1);
    links[0].index = 3;
    links[0].SetName("lan0");
    return links;
}

struct Owner {
    std::string name;
    std::uint32_t uid;
};

struct Case {
    const char* what;
    std::vector<Owner> owners;
    bool pidFile = false;  // NetworkManager's, naming a live NetworkManager of root's
    bool enabled = false;
};

// Link 3 "lan0" without an address, NetworkManager's device state naming a
// profile of IPv4 method auto, and a lease that names a server.
TEST(StoppedManagers, NetworkManagersFilesCountOnlyWhileItRuns) {
    const std::vector<Case> cases = {
        {"its bus name owned by root", {{"org.freedesktop.NetworkManager", 0}}, false, true},
        {"no owner: stopped (SIGTERM or killed)", {}, false, false},
        {"its bus name owned by a user", {{"org.freedesktop.NetworkManager", 1000}}, false, false},
        {"its root pid file names a live NetworkManager", {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempRoot root;
        testing::FakeSystemBus bus(root.Path() + "/run/dbus/system_bus_socket");
        for (const Owner& owner : c.owners) bus.Own(owner.name, owner.uid);
        bus.Start();
        root.Write("run/NetworkManager/devices/3",
                   std::string("[device]\nmanaged=true\nconnection-uuid=") + kUuid +
                       "\n[dhcp4]\ndhcp_server_identifier=192.0.2.1\n");
        root.Write("etc/NetworkManager/system-connections/lan.nmconnection",
                   std::string("[connection]\nid=lan\nuuid=") + kUuid + "\n[ipv4]\nmethod=auto\n");
        if (c.pidFile) {
            root.Write("run/NetworkManager/NetworkManager.pid", "77\n");
            root.Write("proc/77/comm", "NetworkManager\n");
            testing::CompleteFixtureProcesses(root, {"proc/77/comm"});
        }
        const LinkDhcp dhcp = LeaseIndex(RootFiles(root.Path()), Lan0(), {}, 0).For(3);
        EXPECT_EQ(dhcp.enabled, c.enabled);
    }
}

TEST(StoppedManagers, NetworkdsLinkStatesCountOnlyWhileItRuns) {
    const std::vector<Case> cases = {
        {"its bus name owned by root", {{"org.freedesktop.network1", 0}}, false, true},
        {"owned by systemd-network, the user it runs as", {{"org.freedesktop.network1", 998}}, false, true},
        {"owned by another user", {{"org.freedesktop.network1", 1000}}, false, false},
        {"no owner: stopped or killed", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempRoot root;
        testing::FakeSystemBus bus(root.Path() + "/run/dbus/system_bus_socket");
        for (const Owner& owner : c.owners) bus.Own(owner.name, owner.uid);
        bus.Start();
        root.Write("etc/passwd", "root:x:0:0::/root:/bin/sh\nsystemd-network:x:998:998::/:/usr/sbin/nologin\n");
        root.Write("run/systemd/netif/links/3", "NETWORK_FILE=/etc/systemd/network/lan.network\n");
        root.Write("etc/systemd/network/lan.network", "[Network]\nDHCP=yes\n");
        EXPECT_EQ(LeaseIndex(RootFiles(root.Path()), Lan0(), {}, 0).For(3).enabled, c.enabled);
    }
}

// The bus is asked only where its answer can change a line: not where no
// manager's state file is there, and not where every link the state files
// would mark is already known to use DHCP.
TEST(StoppedManagers, TheBusIsAskedOnlyWhereItsAnswerCounts) {
    testing::TempRoot root;
    testing::FakeSystemBus bus(root.Path() + "/run/dbus/system_bus_socket");
    bus.Own("org.freedesktop.network1", 0);
    bus.Start();
    const RootFiles files(root.Path());
    EXPECT_FALSE(LeaseIndex(files, Lan0(), {}, 0).For(3).enabled);
    EXPECT_EQ(bus.Connections(), 0) << "nothing to ask about";

    root.Write("run/systemd/netif/links/3", "NETWORK_FILE=/etc/systemd/network/lan.network\n");
    root.Write("etc/systemd/network/lan.network", "[Network]\nDHCP=yes\n");
    root.Write("var/lib/dhcp/dhclient.leases", "lease {\n  interface \"lan0\";\n  fixed-address 192.0.2.5;\n}\n");
    in_addr address{};
    ::inet_pton(AF_INET, "192.0.2.5", &address);
    const std::vector<KernelAddress> addresses = {{3, address.s_addr, 24, false, address.s_addr}};
    EXPECT_TRUE(LeaseIndex(files, Lan0(), addresses, 0).For(3).enabled);
    EXPECT_EQ(bus.Calls("GetConnectionUnixUser"), 0) << "the link already holds a lease";
}

// NetworkManager's devices: its bus is asked which run DHCP only for a
// managed device whose profile could not be read (a normal user's case);
// where root reads a profile of method manual, the bus can tell no more.
TEST(StoppedManagers, NetworkManagersDevicesAreAskedOnlyWithoutTheirProfile) {
    for (const bool profileReadable : {true, false}) {
        SCOPED_TRACE(profileReadable ? "the profile read" : "no profile");
        testing::TempRoot root;
        testing::FakeSystemBus bus(root.Path() + "/run/dbus/system_bus_socket");
        bus.Own("org.freedesktop.NetworkManager", 0);
        bus.Start();
        root.Write("run/NetworkManager/devices/3",
                   std::string("[device]\nmanaged=true\nconnection-uuid=") + kUuid + "\n");
        if (profileReadable) {
            root.Write("run/NetworkManager/system-connections/lan.nmconnection",
                       std::string("[connection]\nid=lan\nuuid=") + kUuid +
                           "\n[ipv4]\nmethod=manual\naddress1=192.0.2.5/24\n");
        }
        EXPECT_FALSE(LeaseIndex(RootFiles(root.Path()), Lan0(), {}, 0).For(3).enabled);
        EXPECT_EQ(bus.Calls("GetManagedObjects"), profileReadable ? 0 : 1);
    }
}

}  // namespace
}  // namespace varnholt

// NetworkManager's lease file names and its answers over the system bus.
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
#include "testing/fake_system_bus.h"
#include "networkmanager.h"
#include "sources/linux/dhcp/lease_index.h"
#include "sources/linux/bus/dbus_message.h"
#include "sources/linux/dhcp/lease_candidates.h"

namespace varnholt {
namespace {

TEST(LinuxLeases, NamesNetworkManagerLeaseFiles) {
    struct Case {
        std::string file;
        LeaseFormat format;
        std::string interface;
    };
    const std::vector<Case> cases = {
        {std::string("internal-") + kUuid + "-eth0.lease", LeaseFormat::kNetworkd, "eth0"},
        {std::string("dhclient-") + kUuid + "-wl-p2p-0.lease", LeaseFormat::kDhclient, "wl-p2p-0"},
        {"dhclient-eth1.lease", LeaseFormat::kDhclient, "eth1"},
        {std::string("dhclient6-") + kUuid + "-eth0.lease", LeaseFormat::kNone, ""},
        {"dhclient-eth0.conf", LeaseFormat::kNone, ""},
        {"internal-.lease", LeaseFormat::kNone, ""},
        {"NetworkManager.state", LeaseFormat::kNone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const LeaseFileName name = NetworkManagerLeaseFile(c.file);
        EXPECT_EQ(name.format, c.format);
        EXPECT_EQ(name.interface, c.interface);
    }
}

// NetworkManager 1.42's answer to GetManagedObjects while c0 waits for its
// first lease (device state 70, "ip-config"), as the bus passed it on: the
// loopback device without a DHCPv4 configuration, c0 with one.
Bytes NetworkManagerObjectsReply() {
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
    FakeBus bus(root, reply, /*flood=*/false, "GetManagedObjects");
    const RootFiles files(root.Path());
    SystemBus systemBus(files, 2000);
    EXPECT_EQ(AskNetworkManagerDhcpInterfaces(systemBus), interfaces);
}

// NetworkManager's word counts for the devices it manages here: link 2 "c0",
// without an address, whose device state the reply's c0 waits on, and link
// 3 "eth1", which NetworkManager does not say runs DHCP.
TEST(NetworkManagerBus, CountsOnlyForTheDevicesItManagesHere) {
    const std::string managed = "[device]\nmanaged=true\n", unmanaged = "[device]\nmanaged=false\n";
    struct Case {
        const char* what;
        std::string c0State, eth1State;
        IndexedFiles indexed;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {"a managed device", managed, "", IndexedFiles::kRead, true},
        {"an unmanaged device", unmanaged, "", IndexedFiles::kRead, false},
        {"an unmanaged device, another one managed", unmanaged, managed, IndexedFiles::kRead, false},
        {"device states of another network namespace's links", managed, managed, IndexedFiles::kIgnore, false},
    };
    const std::vector<KernelLink> links = Links({{2, "c0"}, {3, "eth1"}});
    for (const Case& c : cases) {
        testing::TempRoot root;
        root.Write("run/NetworkManager/devices/2", c.c0State);
        if (!c.eth1State.empty()) root.Write("run/NetworkManager/devices/3", c.eth1State);
        testing::FakeSystemBus bus(root.Path() + "/run/dbus/system_bus_socket");
        bus.Own("org.freedesktop.NetworkManager", 0);
        bus.Answer("GetManagedObjects", NetworkManagerObjectsReply());
        bus.Start();
        EXPECT_EQ(LeaseIndex(RootFiles(root.Path()), links, {}, 0, c.indexed).For(2).enabled, c.enabled) << c.what;
    }
}

}  // namespace
}  // namespace varnholt

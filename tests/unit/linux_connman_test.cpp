// ConnMan's settings files, its services as its bus tells them, which of
// its services count (the states of a connected or connecting service) and
// when ConnMan runs.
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
#include "connman.h"
#include "sources/linux/dhcp/client_processes.h"
#include "testing/fake_system_bus.h"
#include "sources/linux/bus/dbus_message.h"

namespace varnholt {
namespace {

TEST(ConnmanSettings, ReadsWhatConnmanWrites) {
    // As ConnMan 1.41 wrote them: a DHCP service with name servers set by
    // hand, and one with a manual address.
    const ConnmanSettings dhcp = ParseConnmanSettings(
        "[ethernet_0ed37221a3d1_cable]\nName=Wired\nAutoConnect=true\nModified=2026-12-16T05:58:20Z\n"
        "IPv4.method=dhcp\nIPv4.DHCP.LastAddress=192.0.2.69\nIPv6.method=auto\nIPv6.privacy=disabled\n"
        "Nameservers=192.0.2.99;2001:db8::53;198.51.100.99;\n");
    EXPECT_TRUE(dhcp.dhcp);
    EXPECT_EQ(dhcp.lastAddress, "192.0.2.69");
    EXPECT_EQ(dhcp.dns, (Texts{"192.0.2.99", "198.51.100.99"}));

    const ConnmanSettings manual = ParseConnmanSettings(
        "[ethernet_0ed37221a3d1_cable]\nName=Wired\nIPv4.method=manual\nIPv4.netmask_prefixlen=24\n"
        "IPv4.local_address=192.0.2.70\nIPv4.gateway=192.0.2.1\n");
    EXPECT_FALSE(manual.dhcp);
    EXPECT_TRUE(manual.lastAddress.empty());

    // Keys outside the service's group, or of a second group, are not its.
    const ConnmanSettings stray = ParseConnmanSettings("IPv4.method=dhcp\n[a]\nName=x\n[b]\nIPv4.method=dhcp\n");
    EXPECT_FALSE(stray.dhcp);
}

TEST(ConnmanSettings, ServiceNamesNameTheirDevice) {
    struct Case {
        const char* name;
        std::optional<std::array<std::uint8_t, 6>> mac;
        bool onlyService;
    };
    const std::array<std::uint8_t, 6> mac = {0x02, 0xfc, 0x00, 0x00, 0x00, 0x0a};
    const std::vector<Case> cases = {
        {"ethernet_02fc0000000a_cable", mac, true},
        {"ethernet_02FC0000000A_cable", mac, true},
        {"gadget_02fc0000000a_usb", mac, true},
        {"wifi_02fc0000000a_486f6d65_managed_psk", mac, false},
        {"ethernet_02fc0000000_cable", std::nullopt, false},
        {"ethernet_02fc0000000g_cable", std::nullopt, false},
        {"settings", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const auto device = ConnmanServiceDeviceOf(c.name);
        ASSERT_EQ(device.has_value(), c.mac.has_value()) << c.name;
        if (!device) continue;
        EXPECT_EQ(device->mac, *c.mac) << c.name;
        EXPECT_EQ(device->onlyService, c.onlyService) << c.name;
    }
}

// ConnMan 1.41's answer to GetServices for one wired service (h1b-c, ready,
// IPv4 by DHCP, the lease's two name servers), as the bus passed it on.
const Bytes kGetServicesReply = FromHex(
    "6c02010188040000580000003500000006017300050000003a312e31300000000501750002000000080167000961286f"
    "617b73767d29000007017300040000003a312e30000000008004000000000000300000002f6e65742f636f6e6e6d616e"
    "2f736572766963652f65746865726e65745f3065643337323231613364315f6361626c65000000004004000000000000"
    "0400000054797065000173000800000065746865726e6574000000000000000008000000536563757269747900026173"
    "00000000000000000500000053746174650001730000000005000000726561647900000000000000080000004661766f"
    "7269746500016200010000000000000009000000496d6d757461626c6500016200000000000000000b0000004175746f"
    "436f6e6e656374000162000001000000040000004e616d65000173000500000057697265640000000800000045746865"
    "726e65740005617b73767d0076000000060000004d6574686f64000173000000040000006175746f0000000000000000"
    "09000000496e7465726661636500017300000000050000006831622d6300000007000000416464726573730001730000"
    "1100000030453a44333a37323a32313a41333a4431000000030000004d54550001710000dc0500000400000049507634"
    "0005617b73767d008600000000000000060000004d6574686f6400017300000004000000646863700000000000000000"
    "070000004164647265737300017300000a0000003139322e302e322e36390000070000004e65746d61736b0001730000"
    "0d0000003235352e3235352e3235352e300000000000000007000000476174657761790001730000090000003139322e"
    "302e322e3100000012000000495076342e436f6e66696775726174696f6e0005617b73767d0000001900000000000000"
    "060000004d6574686f640001730000000400000064686370000000000000000004000000495076360005617b73767d00"
    "000000000000000012000000495076362e436f6e66696775726174696f6e0005617b73767d0000003d00000000000000"
    "060000004d6574686f64000173000000040000006175746f000000000000000007000000507269766163790001730000"
    "0800000064697361626c6564000000000b0000004e616d65736572766572730002617300220000000a0000003139322e"
    "302e322e353300000d0000003139382e35312e3130302e353300000000000000190000004e616d65736572766572732e"
    "436f6e66696775726174696f6e00026173000000000000000b00000054696d6573657276657273000261730000000000"
    "1900000054696d65736572766572732e436f6e66696775726174696f6e000261730000000000000007000000446f6d61"
    "696e730002617300000000000000000015000000446f6d61696e732e436f6e66696775726174696f6e00026173000000"
    "00000000000000000500000050726f78790005617b73767d000000001b000000060000004d6574686f64000173000000"
    "060000006469726563740000000000001300000050726f78792e436f6e66696775726174696f6e0005617b73767d0000"
    "0000000000000000040000006d444e530001620000000000120000006d444e532e436f6e66696775726174696f6e0001"
    "62000000000000000800000050726f76696465720005617b73767d0000000000");

TEST(ConnmanBus, ReadsTheServicesConnmanTells) {
    const auto message = ParseDbusMessage(kGetServicesReply);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->replySerial, 2u);
    const auto services = ParseConnmanServices(*message);
    ASSERT_TRUE(services);
    ASSERT_EQ(services->size(), 1u);
    EXPECT_EQ(services->at(0).interface, "h1b-c");
    EXPECT_EQ(services->at(0).state, "ready");
    EXPECT_EQ(services->at(0).method, "dhcp");
    EXPECT_EQ(services->at(0).dns, (Texts{"192.0.2.53", "198.51.100.53"}));

    // Any cut, and a body that is not what its signature says, is no answer.
    for (std::size_t length = 0; length < kGetServicesReply.size(); length += 7) {
        EXPECT_FALSE(ParseDbusMessage(kGetServicesReply.substr(0, length))) << length;
    }
    DbusMessage wrong = *message;
    wrong.body = wrong.body.substr(0, wrong.body.size() - 9);
    EXPECT_FALSE(ParseConnmanServices(wrong));
    wrong = *message;
    wrong.type = DbusMessageType::kError;
    EXPECT_FALSE(ParseConnmanServices(wrong));

    // The question the report sends reads back as a call that may not
    // start a service that is not running.
    const Bytes call = DbusMethodCall(2, "/", "net.connman.Manager", "GetServices", "net.connman");
    const auto asked = ParseDbusMessage(call);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->type, DbusMessageType::kMethodCall);
    EXPECT_EQ(call[2] & 0x2, 0x2) << "NO_AUTO_START";
}

TEST(ConnmanBus, AsksTheBusAndGivesUpInTime) {
    {
        testing::TempRoot root;
        // The Hello's answer first (here: the same message as a reply to 1),
        // then the services.
        Bytes helloReply = kGetServicesReply;
        const std::size_t serial = helloReply.find(Octets({5, 1, 'u', 0}));
        ASSERT_NE(serial, Bytes::npos);
        helloReply[serial + 4] = 1;
        FakeBus bus(root, helloReply + kGetServicesReply);
        const RootFiles files(root.Path());
        SystemBus systemBus(files, 2000);
        const auto services = AskConnmanServices(systemBus);
        ASSERT_TRUE(services);
        ASSERT_EQ(services->size(), 1u);
        EXPECT_EQ(services->at(0).interface, "h1b-c");
    }
    {
        testing::TempRoot root;
        FakeBus bus(root, "");
        const RootFiles files(root.Path());
        SystemBus systemBus(files, 200);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(AskConnmanServices(systemBus));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "a silent bus is given up";
    }
    {
        // Messages that answer something else, without end.
        testing::TempRoot root;
        Bytes other = kGetServicesReply;
        other[other.find(Octets({5, 1, 'u', 0})) + 4] = 7;
        FakeBus bus(root, other, /*flood=*/true);
        const RootFiles files(root.Path());
        SystemBus systemBus(files, 200);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(AskConnmanServices(systemBus));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "a flooding bus is given up";
    }
    testing::TempRoot noBus;
    const RootFiles noBusFiles(noBus.Path());
    SystemBus noSystemBus(noBusFiles, 200);
    EXPECT_FALSE(AskConnmanServices(noSystemBus));
}

// ConnMan's service states (its doc/service-api.txt): a service asks for or
// holds an address from association to online; idle, failure and
// disconnect hold none.
TEST(ConnmanStates, ConnectedAndConnectingServicesCountIdleOnesDoNot) {
    struct Case {
        const char* state;
        bool active;
    };
    const std::vector<Case> cases = {
        {"idle", false},        {"failure", false}, {"association", true}, {"configuration", true},
        {"ready", true},        {"online", true},   {"disconnect", false}, {"", false},
        {"Online", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ConnmanServiceActive(c.state), c.active) << '"' << c.state << '"';
}

// ConnMan runs where root owns its bus name, net.connman: a user's
// program of any name, or a bus name of a user's, is no ConnMan; without
// its state folder the bus is not asked.
TEST(ConnmanProcess, OnlyARootOwnerOfItsBusNameRuns) {
    struct Case {
        const char* what;
        std::optional<std::uint32_t> owner;
        bool stateFolder;
        bool runs;
    };
    const std::vector<Case> cases = {
        {"root owns net.connman", 0, true, true},
        {"a user owns net.connman", 1000, true, false},
        {"nobody owns it", std::nullopt, true, false},
        {"no state folder: not asked", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempRoot root;
        if (c.stateFolder) root.Write("var/lib/connman/.keep", "");
        root.Write("proc/70/comm", "connmand\n");
        testing::FakeSystemBus bus(root.Path() + "/run/dbus/system_bus_socket");
        if (c.owner) bus.Own("net.connman", *c.owner);
        bus.Start();
        const RootFiles files(root.Path());
        SystemBus systemBus(files);
        DhcpClientProcesses processes(files, systemBus, [] { return std::optional(std::vector<DhcpClientSocket>{}); });
        EXPECT_EQ(processes.ConnmanRuns(), c.runs);
    }
}

}  // namespace
}  // namespace varnholt

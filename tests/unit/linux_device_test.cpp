// An adapter's type and description from udev's records and sysfs.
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

namespace varnholt {
namespace {

// Checks how a link's hardware type and the files of a root folder turn into an adapter type and a
// description. The first test feeds ARPHRD constants and a wireless flag straight to
// AdapterTypeOf. The second builds udev records and sysfs entries below a TempRoot, reads them
// through RootFiles and DeviceLookup, and compares what For returns for each link. The root must
// be filled before the lookups, since they read from it.
TEST(LinuxDevice, MapsHardwareTypes) {
    struct Case {
        unsigned arpType;
        bool wireless;
        std::uint32_t type;
    };
    // The wireless flag decides only where the hardware type leaves it open: ARPHRD_ETHER gives 6
    // without it and 71 with it. InfiniBand and CAN share the value 1.
    const std::vector<Case> cases = {
        {ARPHRD_ETHER, false, 6},    {ARPHRD_ETHER, true, 71},     {ARPHRD_IEEE80211_RADIOTAP, true, 71},
        {ARPHRD_PPP, false, 23},     {ARPHRD_IEEE802_TR, false, 9}, {ARPHRD_FDDI, false, 15},
        {ARPHRD_SLIP, false, 28},    {ARPHRD_CSLIP6, false, 28},   {ARPHRD_IEEE1394, false, 144},
        {ARPHRD_ATM, false, 37},     {ARPHRD_TUNNEL, false, 131},  {ARPHRD_TUNNEL6, false, 131},
        {ARPHRD_IPGRE, false, 131},  {823 /* IP6GRE */, false, 131}, {ARPHRD_SIT, false, 131},
        {ARPHRD_NONE, false, 131},   {ARPHRD_INFINIBAND, false, 1}, {ARPHRD_CAN, false, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdapterTypeOf(c.arpType, c.wireless), c.type) << "ARPHRD " << c.arpType << " wireless " << c.wireless;
    }
}

TEST(LinuxDevice, DescribesFromHardwareDatabaseThenDriver) {
    TempRoot root;
    // Link 2: database vendor and model. Link 3: only a driver, wireless.
    // Link 4: a software link (a kind, no parent device): its files are not
    // read. Link 5: a hardware link with a kind (CAN) is looked up.
    root.Write("run/udev/data/n2",
               "I:1234\nE:ID_NET_NAME_MAC=enx001122334455\nE:ID_VENDOR_FROM_DATABASE=Intel Corporation\n"
               "E:ID_MODEL_FROM_DATABASE=82540EM Gigabit Ethernet Controller\nG:systemd\n");
    root.Symlink("sys/class/net/eth0/device/driver", "../../../../bus/pci/drivers/e1000");
    // The record exists but its vendor is empty, so the description has to fall through to the
    // driver, as if there were no record.
    root.Write("run/udev/data/n3", "E:ID_VENDOR_FROM_DATABASE=\n");
    root.Symlink("sys/class/net/wlan0/device/driver", "../../../../bus/pci/drivers/iwlwifi");
    // The hardware type passed for wlan0 is plain Ethernet; DEVTYPE=wlan is what makes it
    // wireless.
    root.Write("sys/class/net/wlan0/uevent", "DEVTYPE=wlan\nINTERFACE=wlan0\nIFINDEX=3\n");
    root.Symlink("sys/class/net/can0/device/driver", "../../../../bus/usb/drivers/gs_usb");
    root.Write("run/udev/data/n4", "E:ID_MODEL_FROM_DATABASE=not to be read\n");
    // This would make veth0 wireless if it were read, so the false expected below shows that it is
    // not.
    root.Write("sys/class/net/veth0/uevent", "DEVTYPE=wlan\n");

    const RootFiles files(root.Path());
    const DeviceLookup devices(files);
    const LinkDevice eth0 = devices.For(2, "eth0", ARPHRD_ETHER, "", true);
    EXPECT_EQ(eth0.description, "Intel Corporation 82540EM Gigabit Ethernet Controller");
    EXPECT_FALSE(eth0.wireless);
    const LinkDevice wlan0 = devices.For(3, "wlan0", ARPHRD_ETHER, "", false);
    EXPECT_EQ(wlan0.description, "iwlwifi");
    EXPECT_TRUE(wlan0.wireless);
    const LinkDevice veth0 = devices.For(4, "veth0", ARPHRD_ETHER, "veth", false);
    EXPECT_EQ(veth0.description, "");
    EXPECT_FALSE(veth0.wireless);
    EXPECT_EQ(devices.For(5, "can0", ARPHRD_CAN, "can", true).description, "gs_usb");
    EXPECT_EQ(devices.For(6, "..", ARPHRD_ETHER, "", true).description, "") << "a name must not walk out of sysfs";
}

}  // namespace
}  // namespace varnholt

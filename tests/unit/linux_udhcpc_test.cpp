// busybox udhcpc's command lines and pid files.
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
#include "udhcpc.h"

namespace varnholt {
namespace {

TEST(UdhcpcCommandLine, NamesTheInterfaceItServes) {
    using namespace std::string_literals;
    struct Case {
        std::string cmdline;
        std::optional<std::string> interface;
    };
    const std::vector<Case> cases = {
        // ifupdown's, and busybox's own applet call.
        {"/sbin/udhcpc\0-n\0-p\0/run/udhcpc.eth1.pid\0-i\0eth1\0-x\0hostname:box\0"s, "eth1"},
        {"busybox\0udhcpc\0-f\0-ih1b-c\0-s\0/bin/true\0"s, "h1b-c"},
        {"udhcpc\0--interface=wlan0\0"s, "wlan0"},
        {"udhcpc\0--interface\0wlan0\0"s, "wlan0"},
        {"udhcpc\0-fqi\0usb0\0"s, "usb0"},
        {"udhcpc\0-fqiusb0\0"s, "usb0"},
        // Values that look like -i belong to the option before them.
        {"udhcpc\0-s\0-i\0-i\0eth2\0"s, "eth2"},
        {"udhcpc\0--script\0-i\0"s, "eth0"},
        {"udhcpc\0-a-i\0"s, "eth0"},
        {"udhcpc\0-i\0eth1\0-i\0eth2\0"s, "eth2"},
        {"udhcpc\0--\0-i\0eth2\0"s, "eth0"},
        {"udhcpc\0"s, "eth0"},
        {"udhcpc\0-i\0"s, "eth0"},
        {"udhcpc6\0-i\0eth1\0"s, std::nullopt},
        {"busybox\0httpd\0-i\0eth1\0"s, std::nullopt},
        {"busybox\0"s, std::nullopt},
        {""s, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(UdhcpcInterface(c.cmdline), c.interface) << c.cmdline;

    EXPECT_EQ(UdhcpcPidInterface("udhcpc.eth0.pid"), "eth0");
    EXPECT_EQ(UdhcpcPidInterface("udhcpc.my.link.pid"), "my.link");
    EXPECT_EQ(UdhcpcPidInterface("udhcpc..pid"), std::nullopt);
    EXPECT_EQ(UdhcpcPidInterface("dhclient.eth0.pid"), std::nullopt);
}

}  // namespace
}  // namespace varnholt

// busybox udhcpc's pid files.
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

// Checks that UdhcpcPidInterface returns what stands between `udhcpc.` and `.pid`, and nothing for
// file names of another shape.
TEST(UdhcpcPidFile, NamesTheInterfaceItServes) {
    EXPECT_EQ(UdhcpcPidInterface("udhcpc.eth0.pid"), "eth0");
    // Dots inside the name belong to it, so the first dot after the prefix must not end it.
    EXPECT_EQ(UdhcpcPidInterface("udhcpc.my.link.pid"), "my.link");
    // An empty middle counts as no interface, not as an empty name.
    EXPECT_EQ(UdhcpcPidInterface("udhcpc..pid"), std::nullopt);
    EXPECT_EQ(UdhcpcPidInterface("dhclient.eth0.pid"), std::nullopt);
}

}  // namespace
}  // namespace varnholt

// A link's speed from sysfs: its text, and the file below a root.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

#include "sources/linux/device/link_speed.h"
#include "testing/temp_root.h"

namespace varnholt {
namespace {

TEST(LinuxLinkSpeed, SysfsTextInBitsPerSecond) {
    const struct {
        const char* text;
        std::optional<std::uint64_t> bits;
    } cases[] = {
        {"1000\n", 1'000'000'000u},
        {"10000\n", 10'000'000'000u},
        {"100", 100'000'000u},
        {"0\n", 0u},
        {"400000\n", 400'000'000'000u},
        {"-1\n", std::nullopt},  // SPEED_UNKNOWN
        {"-2\n", std::nullopt},
        // The kernel prints the speed as a signed int; anything above 1 Pb/s
        // is no speed a link has.
        {"1000000000\n", 1'000'000'000'000'000u},
        {"1000000001\n", std::nullopt},
        {"", std::nullopt},
        {"fast\n", std::nullopt},
        {"10 Mb/s\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseLinkSpeed(c.text), c.bits);
    }
}

TEST(LinuxLinkSpeed, ReadBelowTheRootForTheLinksName) {
    testing::TempRoot root;
    root.Write("sys/class/net/eth0/speed", "2500\n");
    root.Write("sys/class/net/wlan0/speed", "-1\n");
    root.Write("sys/class/net/speed", "1000\n");
    root.Write("sys/class/net/fifo0/.keep", "");
    // A FIFO in place of the file is not read, nor waited on.
    ASSERT_EQ(::mkfifo((root.Path() + "/sys/class/net/fifo0/speed").c_str(), 0600), 0);
    const RootFiles files(root.Path());
    const LinkSpeeds speeds(files);
    const struct {
        const char* name;
        std::optional<std::uint64_t> bits;
    } cases[] = {
        {"eth0", 2'500'000'000u}, {"wlan0", std::nullopt}, {"veth9", std::nullopt},  // no file: a link that is down
        {"fifo0", std::nullopt},  {".", std::nullopt},     {"..", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(speeds.Of(c.name), c.bits);
    }
    // No sys/class/net at all.
    testing::TempRoot empty;
    EXPECT_EQ(LinkSpeeds(RootFiles(empty.Path())).Of("eth0"), std::nullopt);
}

}  // namespace
}  // namespace varnholt

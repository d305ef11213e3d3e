// systemd-networkd's lease times: LIFETIME= as systemd 252 and 257 write it,
// and a lease that counts no longer than that after its file was written.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "linux_test_fixtures.h"
#include "networkd.h"
#include "sources/linux/dhcp/lease_index.h"
#include "testing/temp_root.h"

namespace varnholt {
namespace {

TEST(NetworkdLifetime, ReadsTheFormsSystemdWrites) {
    struct Case {
        const char* value;
        std::optional<std::int64_t> seconds;
    };
    const std::vector<Case> cases = {
        {"3600", 3600},  // systemd 252: the lease time in seconds
        {"4294967295", LeaseInfo::kNever},
        {"1h", 3600},  // systemd 257: a time span
        {"1d 12h 30min", 86400 + 12 * 3600 + 30 * 60},
        {"2min 30s", 150},
        {"1w", 7 * 86400},
        {"1month", 2629800},
        {"1y", 31557600},
        {"1h30min", 5400},
        {"2.5s", 2},
        {"infinity", LeaseInfo::kNever},
        {"", std::nullopt},
        {"soon", std::nullopt},
        {"-5", std::nullopt},
        {"5 parsecs", std::nullopt},
        {"1h 30", 3630},  // a number without a unit: seconds
        {"99999999999999999999", std::nullopt},
        {"9999999999999y", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(NetworkdLifetime(c.value), c.seconds) << c.value;
}

TEST(NetworkdLifetime, EndsTheLeaseThatLongAfterTheFileWasWritten) {
    constexpr std::int64_t kWritten = 1797400800;
    EXPECT_EQ(ParseNetworkdLease("ADDRESS=192.0.2.5\nLIFETIME=1h\n", kWritten).expires, kWritten + 3600);
    EXPECT_EQ(ParseNetworkdLease("ADDRESS=192.0.2.5\nLIFETIME=600\n", kWritten).expires, kWritten + 600);
    EXPECT_EQ(ParseNetworkdLease("ADDRESS=192.0.2.5\nLIFETIME=infinity\n", kWritten).expires, LeaseInfo::kNever);
    EXPECT_EQ(ParseNetworkdLease("ADDRESS=192.0.2.5\n", kWritten).expires, LeaseInfo::kEndNotGiven);
    // An end that cannot be read might have said the lease is over.
    EXPECT_FALSE(ParseNetworkdLease("ADDRESS=192.0.2.5\nLIFETIME=later\n", kWritten).found);
}

// A networkd lease file written two hours ago with LIFETIME=1h, on a link
// whose address the kernel holds forever (the link made static) or for ten
// more minutes: only the kernel's lifetime keeps it.
TEST(NetworkdLifetime, ALeasePastItsLifetimeCountsOnlyWhileTheKernelKeepsItsAddress) {
    testing::TempRoot root;
    root.Write("run/systemd/netif/leases/3", "ADDRESS=192.0.2.5\nSERVER_ADDRESS=192.0.2.1\nLIFETIME=1h\n");
    std::filesystem::last_write_time(root.Path() + "/run/systemd/netif/leases/3",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    const std::vector<KernelLink> links = Links({{3, "lan0"}});
    KernelAddress address = Address(3, "192.0.2.5");
    const std::int64_t now = SecondsSinceEpoch();
    const RootFiles files(root.Path());
    EXPECT_FALSE(LeaseIndex(files, links, {address}, now).For(3).enabled) << "ended an hour ago";
    address.validSeconds = 600;
    address.finiteLifetime = true;
    const LinkDhcp kept = LeaseIndex(files, links, {address}, now).For(3);
    EXPECT_EQ(kept.server, "192.0.2.1");
    EXPECT_EQ(kept.leaseExpires, now + 600);
}

}  // namespace
}  // namespace varnholt

// The one rule of which lease counts for a link (LeaseCandidates), on leases
// offered by hand: which lease wins, which never counts, and that neither
// depends on the wall clock where the kernel counts the address's lifetime.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sources/linux/dhcp/lease_candidates.h"
#include "linux_test_fixtures.h"

namespace varnholt {
namespace {

// Spans in seconds; kNow (linux_test_fixtures.h) is 2026-12-16 06:00:00 UTC.
constexpr std::int64_t kYear = 365 * 86400;
constexpr std::int64_t kHour = 3600, kDay = 86400;
constexpr std::uint32_t kForever = KernelAddress::kForever;

// A lease of 192.0.2.5, told by `client`, from a file written at `written`.
struct Offered {
    DhcpClient client;
    // Both sentinels pass to the rule unchanged, so the table can set a lease that never ends
    // against one whose file is silent about its end.
    std::int64_t expires;  // or LeaseInfo::kNever, LeaseInfo::kEndNotGiven
    std::int64_t written;
    std::string server;
    // The rows that set this also give kEndNotGiven and no server. Such a lease counts in the
    // table only where its own client runs on the link: ConnMan's does while ConnMan runs, and not
    // while only udhcpc does.
    bool keepsNoEnd = false;
    std::string address = "192.0.2.5";
    // Where this is unset, the rows expect `written` as the time obtained. The row that sets it to
    // two hours ago, with a file written one hour ago, expects the two hours.
    std::optional<std::int64_t> obtained = std::nullopt;
};

// The rows fill this by position, so a field added or moved before the last shifts the values of
// every row. `everywhere` stands last with a default because few rows need it.
struct RuleCase {
    const char* what;
    // kForever means the kernel counts no lifetime and the lease's own end decides. Any other
    // value, 0 included, is a countdown that the rule follows instead of that end.
    std::uint32_t kernelSeconds;            // the valid lifetime left of 192.0.2.5 on the link
    std::vector<Offered> leases;            // in the order offered
    // A client listed here turns DHCP on for the link even when no lease counts, as in the row of
    // udhcpc without a lease.
    std::vector<DhcpClient> runningDhcp;    // RunsDhcp on the link
    std::vector<DhcpClient> running;        // ClientRuns on the link
    // An empty string differs from "-": DHCP is on, but no server is known.
    std::string server;                     // of the lease that counts; "-" for none
    // With a finite kernelSeconds this is kNow plus those seconds, whatever the file says; with
    // kForever it is the winning lease's own end. It is nullopt where that lease never ends or
    // gives no end, or where no lease counts.
    std::optional<std::int64_t> expires;    // its LeaseExpires at kNow
    std::optional<std::int64_t> obtained;   // its LeaseObtained
    std::vector<DhcpClient> everywhere = {};  // ClientRunsOnEveryLink
};

// What the rule tells of link 2, which holds 192.0.2.5/24 with
// `kernelSeconds` left, with the leases weighed at `now`.
LinkDhcp Weigh(const RuleCase& c, std::int64_t now) {
    const std::vector<KernelLink> links = Links({{2, "eth0"}});
    KernelAddress address = Address(2, "192.0.2.5");
    address.validSeconds = address.preferredSeconds = c.kernelSeconds;
    // 0 seconds left is still a finite lifetime, one that has run out, so it must not be treated
    // like kForever.
    address.finiteLifetime = c.kernelSeconds != kForever;
    const std::vector<KernelAddress> addresses = {address};
    LeaseCandidates candidates(links, addresses, now);
    for (const Offered& offered : c.leases) {
        LeaseInfo lease;
        lease.found = true;
        lease.address = offered.address;
        lease.expires = offered.expires;
        lease.server = offered.server;
        // The DNS list repeats the server, so it also shows which lease won.
        lease.dns = {offered.server};
        lease.keepsNoEnd = offered.keepsNoEnd;
        lease.obtained = offered.obtained;
        // The order of the row is kept because it decides a tie: of two leases with equal times,
        // the row expects the one offered last.
        candidates.Offer(2, offered.client, lease, offered.written);
    }
    for (DhcpClient client : c.runningDhcp) candidates.RunsDhcp(2, client);
    for (DhcpClient client : c.running) candidates.ClientRuns(2, client);
    for (DhcpClient client : c.everywhere) candidates.ClientRunsOnEveryLink(client);
    return candidates.For(2);
}

// Runs each row at kNow and, where the kernel counts the lifetime, again with the clock moved,
// comparing those answers with the first one.
TEST(LinuxLeaseRule, OneLeaseCountsAndNoClockStepChangesWhich) {
    using C = DhcpClient;
    constexpr std::int64_t kNever = LeaseInfo::kNever, kNoEnd = LeaseInfo::kEndNotGiven;
    const std::vector<RuleCase> cases = {
        // Which lease ranks first.
        {"a lease that never ends beats an older one that ends in two days", kForever,
         {{C::kDhclient, kNow + 2 * kDay, kNow - kDay, "192.0.2.1"}, {C::kDhclient, kNever, kNow - 2 * kDay, "192.0.2.2"}},
         {C::kDhclient}, {}, "192.0.2.2", std::nullopt, kNow - 2 * kDay},
        {"... whichever is offered first", kForever,
         {{C::kDhclient, kNever, kNow - 2 * kDay, "192.0.2.2"}, {C::kDhclient, kNow + 2 * kDay, kNow - kDay, "192.0.2.1"}},
         {C::kDhclient}, {}, "192.0.2.2", std::nullopt, kNow - 2 * kDay},
        {"of two that end, the later end", kForever,
         {{C::kDhclient, kNow + 2 * kDay, kNow - kHour, "192.0.2.1"}, {C::kNetworkd, kNow + 3 * kDay, kNow - kDay, "192.0.2.2"}},
         {}, {}, "192.0.2.2", kNow + 3 * kDay, kNow - kDay},
        {"a file that gives no end, ranked by when it was written", 600,
         {{C::kNetworkd, kNoEnd, kNow - kHour, "192.0.2.1"}, {C::kDhclient, kNow - 2 * kHour, kNow - kDay, "192.0.2.2"}},
         {}, {}, "192.0.2.1", kNow + 600, kNow - kHour},
        {"NetworkManager's device state (with its end) before its address-only lease file", kForever,
         {{C::kNetworkManager, kNow + kHour, kNow - 60, "192.0.2.1"},
          {C::kNetworkManager, kNoEnd, kNow - 60, "", true}},
         {C::kNetworkManager}, {}, "192.0.2.1", kNow + kHour, kNow - 60},
        {"on a tie, the one offered last", kForever,
         {{C::kDhclient, kNow + kDay, kNow - kHour, "192.0.2.1"}, {C::kDhclient, kNow + kDay, kNow - kHour, "192.0.2.2"}},
         {}, {}, "192.0.2.2", kNow + kDay, kNow - kHour},
        {"the time the file tells it was obtained", kForever,
         {{C::kDhclient, kNow + kDay, kNow - kHour, "192.0.2.1", false, "192.0.2.5", kNow - 2 * kHour}},
         {}, {}, "192.0.2.1", kNow + kDay, kNow - 2 * kHour},

        // Which lease needs its own client.
        {"a lease that never ends, its client stopped: the one that ends counts", kForever,
         {{C::kDhclient, kNow + 2 * kDay, kNow - kDay, "192.0.2.1"}, {C::kDhclient, kNever, kNow - 2 * kDay, "192.0.2.2"}},
         {}, {}, "192.0.2.1", kNow + 2 * kDay, kNow - kDay},
        {"a dhcpcd lease of infinite time while another client runs there: none", kForever,
         {{C::kDhcpcd, kNever, kNow - kDay, "192.0.2.2"}}, {C::kNetworkd}, {C::kConnman}, "", std::nullopt,
         std::nullopt},
        {"a dhcpcd lease of infinite time while dhcpcd runs there", kForever,
         {{C::kDhcpcd, kNever, kNow - kDay, "192.0.2.2"}}, {C::kDhcpcd}, {}, "192.0.2.2", std::nullopt, kNow - kDay},
        {"a dhcpcd lease of infinite time while dhcpcd's manager runs for every link", kForever,
         {{C::kDhcpcd, kNever, kNow - kDay, "192.0.2.2"}}, {}, {}, "192.0.2.2", std::nullopt, kNow - kDay,
         {C::kDhcpcd}},
        {"... while another client runs for every link", kForever,
         {{C::kDhcpcd, kNever, kNow - kDay, "192.0.2.2"}}, {}, {}, "-", std::nullopt, std::nullopt,
         {C::kNetworkManager}},
        {"NetworkManager's address-only lease, NetworkManager stopped", kForever,
         {{C::kNetworkManager, kNoEnd, kNow - 60, "", true}}, {}, {}, "-", std::nullopt, std::nullopt},
        {"ConnMan's last address while ConnMan runs on the link", kForever,
         {{C::kConnman, kNoEnd, kNow - 60, "", true}}, {}, {C::kConnman}, "", std::nullopt, kNow - 60},
        {"ConnMan's last address while only udhcpc runs there", kForever,
         {{C::kConnman, kNoEnd, kNow - 60, "", true}}, {C::kUdhcpc}, {}, "", std::nullopt, std::nullopt},
        {"a lease that never ends, its address still lease-bound in the kernel: the kernel says it lasts", 600,
         {{C::kDhcpcd, kNever, kNow - kDay, "192.0.2.2"}}, {}, {}, "192.0.2.2", kNow + 600, kNow - kDay},

        // What decides whether it lasts.
        {"ended by the wall clock, the kernel's lifetime forever", kForever,
         {{C::kDhclient, kNow - 1, kNow - kDay, "192.0.2.1"}}, {}, {}, "-", std::nullopt, std::nullopt},
        {"ended by the wall clock, its address in the kernel for 10 more minutes", 600,
         {{C::kDhclient, kNow - kDay, kNow - 2 * kDay, "192.0.2.1"}}, {}, {}, "192.0.2.1", kNow + 600,
         kNow - 2 * kDay},
        {"its address's lifetime ran out in the kernel", 0,
         {{C::kDhclient, kNow + kDay, kNow - kHour, "192.0.2.1"}}, {}, {}, "-", std::nullopt, std::nullopt},
        {"of another address than the link's", 600,
         {{C::kDhclient, kNow + kDay, kNow - kHour, "192.0.2.1", false, "192.0.2.6"}}, {}, {}, "-", std::nullopt,
         std::nullopt},
        {"a running client without a lease", kForever, {}, {C::kUdhcpc}, {}, "", std::nullopt, std::nullopt},
    };
    for (const RuleCase& c : cases) {
        // All rows share the same checks, so a failure needs the row's name to be found. The
        // checks are EXPECTs, so one bad row does not hide those after it.
        SCOPED_TRACE(c.what);
        const LinkDhcp dhcp = Weigh(c, kNow);
        // This check alone tells "-" from an empty server, since the next one expects an empty
        // string for both.
        EXPECT_EQ(dhcp.enabled, c.server != "-");
        EXPECT_EQ(dhcp.server, c.server == "-" ? "" : c.server);
        EXPECT_EQ(dhcp.leaseExpires, c.expires);
        EXPECT_EQ(dhcp.leaseObtained, c.obtained);
        // The clock stepped a year either way: where the kernel counts the
        // address's lifetime, the same lease counts, ending as long after
        // the stepped clock's now.
        if (c.kernelSeconds == kForever) continue;
        // Take the lease that ended a day before kNow with 600 seconds left in the kernel. A year
        // behind, its end lies 364 days ahead; a year ahead, it is 366 days past; it must count
        // both times. The row with 0 seconds left must stay without a lease even when the clock is
        // behind its end. Rows with kForever cannot be stepped, as there the wall clock rightly
        // decides.
        for (const std::int64_t step : {kYear, -kYear}) {
            SCOPED_TRACE(step > 0 ? "clock a year ahead" : "clock a year behind");
            // Only `now` moves; the leases keep their times around kNow, as files on disk would.
            const LinkDhcp stepped = Weigh(c, kNow + step);
            EXPECT_EQ(stepped.enabled, dhcp.enabled);
            EXPECT_EQ(stepped.server, dhcp.server);
            EXPECT_EQ(stepped.dns, dhcp.dns);
            // The time obtained comes from the file, so it does not move with the clock, unlike
            // the end below.
            EXPECT_EQ(stepped.leaseObtained, dhcp.leaseObtained);
            // Rows where no lease counts have no end to shift, and the optional may only be read
            // when it holds a value.
            if (dhcp.leaseExpires) {
                // With 600 seconds left, kNow + 600 becomes kNow + step + 600: the time remaining
                // stays the same.
                EXPECT_EQ(stepped.leaseExpires, *dhcp.leaseExpires + step);
            }
        }
    }
}

}  // namespace
}  // namespace varnholt

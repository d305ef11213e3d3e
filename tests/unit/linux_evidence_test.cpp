// The evidence that the lease rule keeps while explaining: each offer's
// verdict in words, and which of a link's true leases counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linux_test_fixtures.h"
#include "sources/linux/dhcp/lease_candidates.h"

namespace varnholt {
namespace {

// A whole lease as a client's file would give it, ending at `expires` in seconds since 1970. Name
// servers are left unset, which is why the expected text below ends in "no name servers"; the
// default server is the one expected wherever a test names none.
LeaseInfo Lease(std::string address, std::int64_t expires, std::string server = "192.0.2.1") {
    LeaseInfo lease;
    lease.found = true;
    lease.address = std::move(address);
    lease.expires = expires;
    lease.server = std::move(server);
    return lease;
}

// Link 3 "lan0" holds 192.0.2.5; the time is kNow (2026-12-16 06:00:00 UTC).
TEST(LeaseEvidence, SaysWhyEachOfferCountsOrNot) {
    const auto links = Links({{3, "lan0"}, {4, "lan1"}});
    const auto addresses = Addresses({{3, "192.0.2.5"}});
    LeaseCandidates candidates(links, addresses, kNow);
    // Comes before the first offer, since evidence is gathered while the offers are made.
    candidates.Explain();
    // Left as constructed, without `found`, as for a file in which no complete lease could be
    // read.
    LeaseInfo cut;
    // Names the source of what is offered next. It takes a function, not a text, so the name need
    // not be built when nobody asks for explanations.
    candidates.From([] { return std::string("cut file"); });
    candidates.Offer(3, DhcpClient::kDhclient, cut, kNow);
    candidates.From([] { return std::string("no address"); });
    candidates.Offer(3, DhcpClient::kDhclient, Lease("", kNow + 60), kNow);
    candidates.From([] { return std::string("elsewhere"); });
    candidates.Offer(3, DhcpClient::kDhclient, Lease("198.51.100.9", kNow + 60), kNow);
    candidates.From([] { return std::string("ended"); });
    candidates.Offer(3, DhcpClient::kDhclient, Lease("192.0.2.5", kNow - 3600), kNow);
    candidates.From([] { return std::string("sooner"); });
    // Shares its address with the next lease but ends at kNow + 60 against kNow + 7200, so it
    // loses. Its verdict depends on an offer that comes after it, and so cannot be settled at the
    // moment it is offered.
    candidates.Offer(3, DhcpClient::kDhclient, Lease("192.0.2.5", kNow + 60, "192.0.2.7"), kNow);
    candidates.From([] { return std::string("later"); });
    candidates.Offer(3, DhcpClient::kDhclient, Lease("192.0.2.5", kNow + 7200), kNow);
    candidates.From([] { return std::string("dhcpcd's pid file"); });
    // States that a client runs, without offering a lease. It gets an evidence line of its own and
    // leaves the winning lease alone: the server asked for at the end is still the one of "later".
    candidates.RunsDhcp(3, DhcpClient::kDhcpcd, {"192.0.2.53"});
    candidates.Note(4, [] { return std::string("another link's note"); });

    // The lines stand in the order of the offers, not by rank. The times follow from kNow: 3600 s
    // before 06:00:00 is 05:00:00, and 7200 s after it is 08:00:00.
    const std::vector<std::string> expected = {
        "cut file: not counted: it holds no whole lease",
        "no address: not counted: it names no IPv4 address",
        "elsewhere: not counted: it names 198.51.100.9, which is not on lan0",
        "ended: not counted: it ended at 2026-12-16 05:00:00 UTC",
        "sooner: not counted: it lasts, but another lease of the link ranks above it",
        "later: counts: address 192.0.2.5, ends at 2026-12-16 08:00:00 UTC, server 192.0.2.1, no name servers",
        "dhcpcd's pid file: DHCP runs on lan0, with the name servers 192.0.2.53",
    };
    EXPECT_EQ(candidates.EvidenceFor(3), expected);
    EXPECT_EQ(candidates.EvidenceFor(4), std::vector<std::string>{"another link's note"});
    EXPECT_EQ(candidates.For(3).server, "192.0.2.1");
}

// Without Explain nothing is kept, and neither names nor notes are made.
TEST(LeaseEvidence, CostsNothingUnlessExplaining) {
    const auto links = Links({{3, "lan0"}});
    const auto addresses = Addresses({{3, "192.0.2.5"}});
    LeaseCandidates candidates(links, addresses, kNow);
    // The flags are set inside the functions handed over, so they show whether the functions were
    // called at all, not just whether their texts were kept.
    bool named = false;
    candidates.From([&] {
        named = true;
        return std::string("lease");
    });
    candidates.Offer(3, DhcpClient::kDhclient, Lease("192.0.2.5", kNow + 60), kNow);
    bool noted = false;
    candidates.Note(3, [&] {
        noted = true;
        return std::string("note");
    });
    EXPECT_FALSE(named);
    EXPECT_FALSE(noted);
    EXPECT_TRUE(candidates.EvidenceFor(3).empty());
    // The choice of the lease must not depend on explaining: the offer still counts and gives its
    // server.
    EXPECT_EQ(candidates.For(3).server, "192.0.2.1");
}

// Covers the epoch, a time after it, a whole day before it, and the first second of the year
// 10000, where the four-digit year ends and the plain count of seconds is written instead.
TEST(LeaseEvidence, WritesTimesInUtc) {
    EXPECT_EQ(UtcTimeText(0), "1970-01-01 00:00:00 UTC");
    EXPECT_EQ(UtcTimeText(1705316400), "2024-01-15 11:00:00 UTC");
    EXPECT_EQ(UtcTimeText(-86400), "1969-12-31 00:00:00 UTC");
    EXPECT_EQ(UtcTimeText(253402300800), "253402300800 s after 1970-01-01 UTC") << "past the year 9999";
}

}  // namespace
}  // namespace varnholt

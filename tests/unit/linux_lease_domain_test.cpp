// The domain name of a lease: how it is read from each client's record of
// it, and that only the lease that counts tells it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dhclient.h"
#include "dhcpcd.h"
#include "linux_test_fixtures.h"
#include "networkd.h"
#include "networkmanager.h"
#include "sources/linux/dhcp/lease_candidates.h"

namespace varnholt {
namespace {

TEST(LinuxLeaseDomain, TheFirstNameOfTheOption) {
    const struct {
        // A std::string rather than a char pointer, so that a value can hold a zero byte: the case
        // built with length 12 is the 11 characters of example.com and a NUL, which a pointer
        // would lose.
        std::string value;
        const char* domain;
    } cases[] = {
        {"example.com", "example.com"},
        {"  example.com  ", "example.com"},
        {"example.com.", "example.com"},
        {"corp.example lab.example", "corp.example"},
        {"corp.example,lab.example", "corp.example"},
        {std::string("example.com\0", 12), "example.com"},
        {"", ""},
        {".", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(LeaseDomainName(c.value), c.domain);
    }
}

TEST(LinuxLeaseDomain, EachClientsRecord) {
    EXPECT_EQ(ParseNetworkdLease("ADDRESS=192.0.2.10\nDOMAINNAME=networkd.example\n", 900).domain, "networkd.example");
    EXPECT_EQ(ParseNetworkManagerDeviceState("[dhcp4]\ndhcp4.ip_address=192.0.2.10\n"
                                             "dhcp4.domain_name=nm.example\n")
                  .domain,
              "nm.example");

    // The first block quotes its domain and the second leaves it bare; both forms must parse.
    // domain-name-servers stands beside domain-name in the first, so a match on the option's
    // beginning alone would mix up the two.
    const std::vector<DhclientLease> dhclient = ParseDhclientLeases(
        "lease {\n  interface \"eth0\";\n  fixed-address 192.0.2.10;\n"
        "  option domain-name \"dhclient.example\";\n  option domain-name-servers 192.0.2.53;\n}\n"
        "lease {\n  interface \"eth0\";\n  fixed-address 192.0.2.11;\n  option domain-name word.example;\n}\n");
    ASSERT_EQ(dhclient.size(), 2u);
    EXPECT_EQ(dhclient[0].second.domain, "dhclient.example");
    EXPECT_EQ(dhclient[0].second.dns, std::vector<std::string>{"192.0.2.53"});
    EXPECT_EQ(dhclient[1].second.domain, "word.example");

    // dhcpcd: the DHCP reply itself, option 15.
    const Bytes reply = Reply({192, 0, 2, 10}, kAck + Octets({15, 14}) + "dhcpcd.example" + kEnd);
    // In the reply above, 15 is the option's code and 14 its length, the number of characters in
    // dhcpcd.example. Change the name and the length must follow.
    const auto dhcpcd = ParseDhcpcdLease(reply);
    ASSERT_TRUE(dhcpcd.has_value());
    EXPECT_EQ(dhcpcd->domain, "dhcpcd.example");
}

TEST(LinuxLeaseDomain, ToldWithTheLeaseThatCounts) {
    const std::vector<KernelLink> links = Links({{2, "eth0"}});
    const std::vector<KernelAddress> addresses = Addresses({{2, "192.0.2.10"}});
    // The third argument is the current time. The lease offered below with expires 5000 is
    // therefore still running at 1000.
    LeaseCandidates candidates(links, addresses, 1000);

    LeaseInfo gone;  // its address is not on the link
    gone.found = true;
    gone.address = "192.0.2.99";
    gone.domain = "gone.example";
    candidates.Offer(2, DhcpClient::kNetworkd, gone, 900);
    EXPECT_EQ(candidates.For(2).domain, "");

    LeaseInfo lease;
    lease.found = true;
    lease.address = "192.0.2.10";
    lease.expires = 5000;
    lease.domain = "lease.example";
    // Offered to the same candidates after the rejected one: the earlier offer must not block a
    // true lease.
    candidates.Offer(2, DhcpClient::kNetworkd, lease, 900);
    EXPECT_EQ(candidates.For(2).domain, "lease.example");
}

}  // namespace
}  // namespace varnholt

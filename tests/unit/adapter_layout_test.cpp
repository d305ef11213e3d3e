// Adapter records laid out in a caller's buffer as the platform does.
#include <gtest/gtest.h>

#include <vector>

#include "sources/layout/adapter_layout.h"
#include "testing/fixture_source.h"

namespace varnholt {
namespace {

// Checks LayOutAdapters and the fixture source built on the same records: the size answer, the
// links inside the filled buffer, and the results for too little data. The first test asks for the
// size with a null buffer, fills a buffer of that size, then walks the chains. The next fixes the
// counted size itself, so descriptions that need more must end in an error. The last looks up
// adapters by index through FixtureSource.
bool Inside(const void* p, const std::vector<unsigned char>& buffer) {
    auto* b = static_cast<const unsigned char*>(p);
    return b >= buffer.data() && b < buffer.data() + buffer.size();
}

TEST(AdapterLayout, TooSmallBufferGetsTheSizeNeededThenEveryLinkStaysInside) {
    // Adapter 0 stays empty, adapter 1 needs one entry beyond its embedded address, adapter 2 two
    // beyond its embedded gateway: 0 + 1 + 2 = 3 extra entries.
    std::vector<AdapterDescription> adapters(3);
    adapters[1].ipAddresses = {{"10.0.0.1", "255.0.0.0"}, {"10.0.0.2", "255.0.0.0"}};
    adapters[2].gateways = {{"10.0.0.254", ""}, {"10.0.0.253", ""}, {"10.0.0.252", ""}};
    std::uint32_t length = 100;
    ASSERT_EQ(LayOutAdapters(adapters, nullptr, &length), kResultBufferOverflow);
    EXPECT_EQ(length, 3 * sizeof(IP_ADAPTER_INFO) + 3 * sizeof(IP_ADDR_STRING));

    std::vector<unsigned char> buffer(length + 1);  // one spare byte shows nothing is written past `length`
    buffer.back() = 0xA5;
    // `length` still holds the size from the first call, one less than the buffer really has.
    ASSERT_EQ(LayOutAdapters(adapters, buffer.data(), &length), kResultSuccess);
    EXPECT_EQ(buffer.back(), 0xA5);
    int records = 0, entries = 0;
    // The assertion comes before the record is read, so a stray link ends the test instead of
    // being followed.
    for (auto* a = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()); a; a = a->Next, ++records) {
        ASSERT_TRUE(Inside(a, buffer));
        for (auto* chain : {&a->IpAddressList, &a->GatewayList}) {
            // Starts at the second entry, because the first is embedded in the record and takes no
            // extra space.
            for (auto* e = chain->Next; e; e = e->Next, ++entries) ASSERT_TRUE(Inside(e, buffer));
        }
    }
    EXPECT_EQ(records, 3);
    EXPECT_EQ(entries, 3);
}

// A caller whose count falls short of what its descriptions hold: the
// buffer is exactly the counted size, so a write past it is a heap overflow.
TEST(AdapterLayout, DescriptionsBeyondTheCountedSizeAreAnErrorNotAnOverrun) {
    const AddressEntry entry{"10.0.0.1", "255.0.0.0"};
    struct Case {
        const char* what;
        std::size_t countedExtraEntries;
        // Picks the list that the case fills with `entries` copies.
        std::vector<AddressEntry> AdapterDescription::*chain;
        std::size_t entries;
    };
    // One entry of a list is embedded, so 3, 2 and 9 entries need 2, 1 and 8 extra ones, against
    // 1, 0 and 2 counted.
    for (const Case c : {Case{"one address more than counted", 1, &AdapterDescription::ipAddresses, 3},
                         Case{"a second DHCP server nobody counted", 0, &AdapterDescription::dhcpServer, 2},
                         Case{"WINS entries beyond the count", 2, &AdapterDescription::secondaryWinsServer, 9}}) {
        SCOPED_TRACE(c.what);
        std::vector<AdapterDescription> adapters(2);
        (adapters[1].*c.chain).assign(c.entries, entry);
        const std::size_t counted = 2 * detail::RecordBytes(0) + c.countedExtraEntries * sizeof(IP_ADDR_STRING);
        std::vector<unsigned char> buffer(counted);
        std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
        // The explicit reference return type keeps the lambda from returning a copy.
        const auto same = [](const AdapterDescription& a) -> const AdapterDescription& { return a; };
        EXPECT_EQ(LayOutAdapters(adapters, counted, same, buffer.data(), &length), kResultInvalidData);
    }
    // A count too small for the records themselves.
    std::vector<AdapterDescription> adapters(2);
    // Room for one record, while two adapters are to be laid out.
    std::vector<unsigned char> buffer(sizeof(IP_ADAPTER_INFO));
    std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
    EXPECT_EQ(LayOutAdapters(adapters, buffer.size(),
                             [](const AdapterDescription& a) -> const AdapterDescription& { return a; },
                             buffer.data(), &length),
              kResultInvalidData);
}

TEST(AdapterLayout, NoAdapterIsNoDataAndUnknownIndexIsNoData) {
    std::uint32_t length = 4096;
    // An empty list ends in no data even with a null buffer, not in a request for a larger one.
    EXPECT_EQ(LayOutAdapters(std::vector<AdapterDescription>{}, nullptr, &length), kResultNoData);

    FixtureSource source;
    source.adapters = {MakeEthernetAdapter(3)};
    std::vector<unsigned char> buffer(4096);
    ASSERT_EQ(source.GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &length), kResultSuccess);
    // The lookup goes by adapter index, not by position: the one adapter has index 3, so 4 finds
    // nothing.
    EXPECT_EQ(source.GetPerAdapterInfo(4, reinterpret_cast<IP_PER_ADAPTER_INFO*>(buffer.data()), &length),
              kResultNoData);
    EXPECT_EQ(source.GetPerAdapterInfo(3, reinterpret_cast<IP_PER_ADAPTER_INFO*>(buffer.data()), &length),
              kResultSuccess);
}

}  // namespace
}  // namespace varnholt

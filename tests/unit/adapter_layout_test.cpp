// Adapter records laid out in a caller's buffer as the platform does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sources/layout/adapter_addresses_layout.h"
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

// GetAdaptersAddresses' buffer rules: the size needed on overflow, nothing
// past the length, every link and text inside the buffer.
TEST(AdapterAddressesLayout, TooSmallBufferGetsTheSizeNeededThenEveryLinkStaysInside) {
    std::vector<AdapterAddressesDescription> adapters = {MakeEthernetAdapter(1).addresses.value(),
                                                         AdapterAddressesDescription{},
                                                         MakeEthernetAdapter(3).addresses.value()};
    adapters[1].index = 2;
    adapters[1].name = "odd-length";
    std::uint32_t length = 100;
    ASSERT_EQ(LayOutAdapterAddresses(adapters, nullptr, &length), kResultBufferOverflow);
    std::size_t expected = 0;
    for (const auto& adapter : adapters) {
        EXPECT_EQ(AdapterAddressesBytes(adapter) % alignof(IP_ADAPTER_ADDRESSES), 0u);
        expected += AdapterAddressesBytes(adapter);
    }
    EXPECT_EQ(length, expected);

    std::vector<unsigned char> buffer(length + 1);
    buffer.back() = 0xA5;
    std::uint32_t shortLength = length - 1;
    EXPECT_EQ(LayOutAdapterAddresses(adapters, buffer.data(), &shortLength), kResultBufferOverflow);
    EXPECT_EQ(shortLength, length);
    ASSERT_EQ(LayOutAdapterAddresses(adapters, buffer.data(), &length), kResultSuccess);
    EXPECT_EQ(buffer.back(), 0xA5);

    std::vector<std::uint32_t> indexes;
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
        ASSERT_TRUE(Inside(a, buffer));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % alignof(IP_ADAPTER_ADDRESSES), 0u);
        indexes.push_back(a->IfIndex);
        for (const void* p : {static_cast<const void*>(a->AdapterName), static_cast<const void*>(a->DnsSuffix),
                              static_cast<const void*>(a->Description), static_cast<const void*>(a->FriendlyName)}) {
            ASSERT_TRUE(Inside(p, buffer));
        }
        for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
            ASSERT_TRUE(Inside(u, buffer));
            ASSERT_TRUE(Inside(u->Address.lpSockaddr, buffer));
        }
        for (auto* g = a->FirstGatewayAddress; g; g = g->Next) ASSERT_TRUE(Inside(g->Address.lpSockaddr, buffer));
        for (auto* d = a->FirstDnsServerAddress; d; d = d->Next) ASSERT_TRUE(Inside(d->Address.lpSockaddr, buffer));
    }
    EXPECT_EQ(indexes, (std::vector<std::uint32_t>{1, 2, 3}));

    std::uint32_t any = 4096;
    EXPECT_EQ(LayOutAdapterAddresses({}, buffer.data(), &any), kResultNoData);
    EXPECT_EQ(LayOutAdapterAddresses(adapters, buffer.data(), nullptr), kResultInvalidParameter);
    any = 1u << 20;
    EXPECT_EQ(LayOutAdapterAddresses(adapters, nullptr, &any), kResultInvalidParameter);
}

// What the description says is what the records hold: the addresses as the
// platform's socket addresses, the numbers, the texts as UTF-16.
TEST(AdapterAddressesLayout, RecordsHoldTheDescription) {
    AdapterAddressesDescription adapter;
    adapter.index = 9;
    adapter.name = "{GUID}";
    adapter.dnsSuffix = "caf\xC3\xA9.example \xF0\x9F\x98\x80 \xFF";  // é, U+1F600, a stray byte
    adapter.mtu = 9000;
    adapter.operStatus = IfOperStatusLowerLayerDown;
    adapter.transmitLinkSpeed = 25000000000;
    adapter.unicastAddresses = {{IpAddressBytes::Ipv4(192, 0, 2, 7), 24},
                                {Ipv6Groups({0xFE80, 0, 0, 0, 0, 0, 0, 7}, 9), 64, IpDadStateTentative}};
    adapter.gateways = {Ipv6Groups({0xFE80, 0, 0, 0, 0, 0, 0, 1}, 9)};
    std::vector<unsigned char> buffer(AdapterAddressesBytes(adapter));
    std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
    ASSERT_EQ(LayOutAdapterAddresses({adapter}, buffer.data(), &length), kResultSuccess);

    const auto& record = *reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
    EXPECT_EQ(record.Next, nullptr);
    EXPECT_EQ(record.IfIndex, 9u);
    EXPECT_EQ(record.Mtu, 9000u);
    EXPECT_EQ(record.OperStatus, IfOperStatusLowerLayerDown);
    EXPECT_EQ(record.TransmitLinkSpeed, 25000000000u);
    EXPECT_EQ(record.ReceiveLinkSpeed, kUnknownLinkSpeed);
    EXPECT_STREQ(record.AdapterName, "{GUID}");
    const std::u16string suffix = u"caf\u00E9.example \U0001F600 \uFFFD";
    EXPECT_EQ(std::memcmp(record.DnsSuffix, suffix.c_str(), (suffix.size() + 1) * 2), 0);
    EXPECT_EQ(record.Description[0], 0) << "an empty text is \"\", not null";
    EXPECT_EQ(record.FirstDnsServerAddress, nullptr);

    const IP_ADAPTER_UNICAST_ADDRESS* v4 = record.FirstUnicastAddress;
    ASSERT_NE(v4, nullptr);
    ASSERT_EQ(v4->Address.lpSockaddr->sa_family, AF_INET);
    EXPECT_EQ(v4->Address.iSockaddrLength, static_cast<int>(sizeof(sockaddr_in)));
    EXPECT_EQ(std::memcmp(&reinterpret_cast<const sockaddr_in*>(v4->Address.lpSockaddr)->sin_addr, "\xC0\x00\x02\x07", 4),
              0);
    EXPECT_EQ(v4->OnLinkPrefixLength, 24);
    EXPECT_EQ(v4->DadState, IpDadStatePreferred);
    const IP_ADAPTER_UNICAST_ADDRESS* v6 = v4->Next;
    ASSERT_NE(v6, nullptr);
    EXPECT_EQ(v6->Next, nullptr);
    ASSERT_EQ(v6->Address.lpSockaddr->sa_family, AF_INET6);
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(v6->Address.lpSockaddr);
    EXPECT_EQ(in6->sin6_scope_id, 9u);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&in6->sin6_addr)[0], 0xFE);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&in6->sin6_addr)[15], 7);
    EXPECT_EQ(v6->DadState, IpDadStateTentative);
    ASSERT_NE(record.FirstGatewayAddress, nullptr);
    EXPECT_EQ(record.FirstGatewayAddress->Next, nullptr);
    EXPECT_EQ(record.FirstGatewayAddress->Address.lpSockaddr->sa_family, AF_INET6);
}

// A count short of what the descriptions hold stops before the counted end.
TEST(AdapterAddressesLayout, DescriptionsBeyondTheCountedSizeAreAnErrorNotAnOverrun) {
    std::vector<AdapterAddressesDescription> adapters = {MakeEthernetAdapter(1).addresses.value(),
                                                         MakeEthernetAdapter(2).addresses.value()};
    const std::size_t counted = AdapterAddressesBytes(adapters[0]) + AdapterAddressesBytes(adapters[1]);
    adapters[1].dnsServers.resize(40);  // more than was counted
    std::vector<unsigned char> buffer(counted);
    std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
    const auto same = [](const AdapterAddressesDescription& a) -> const AdapterAddressesDescription& { return a; };
    EXPECT_EQ(LayOutAdapterAddresses(adapters, counted, same, buffer.data(), &length), kResultInvalidData);
}

}  // namespace
}  // namespace varnholt

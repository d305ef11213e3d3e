/*
 * Answers the adapter queries from tables that a test fills in, and records what was asked. Each
 * query first notes its arguments or number, then uses up a scripted result if one is queued, and
 * otherwise has the layout functions write the table into the caller's buffer. GetAdaptersInfo
 * also remembers where each index stood, and GetPerAdapterInfo finds its adapter only through
 * that, so an unscripted adapter query has to come first. The functions at the end build numbered
 * sample adapters.
 */
#include "testing/fixture_source.h"

#include <algorithm>

#include "base/text.h"

namespace varnholt {
namespace {

std::optional<ScriptedResult> TakeScripted(std::deque<ScriptedResult>& script) {
    if (script.empty()) return std::nullopt;
    ScriptedResult next = script.front();
    script.pop_front();
    return next;
}

// Only a scripted overflow changes the caller's length; with any other result both length and
// buffer stay as they were.
std::uint32_t Answer(const ScriptedResult& scripted, std::uint32_t* length) {
    if (scripted.result == kResultBufferOverflow && length != nullptr) {
        *length = scripted.neededLength;
    }
    return scripted.result;
}

// "a.b.c.d" from its four parts.
std::string Dotted(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return DottedIpv4(a << 24 | b << 16 | c << 8 | d);
}

}  // namespace

std::uint32_t FixtureSource::GetAdaptersInfo(IP_ADAPTER_INFO* buffer, std::uint32_t* length) {
    ++adapterQueries;
    // Runs after the count and before the table is read, so a change made here already shows in
    // this query's answer.
    if (beforeAdapterQuery) beforeAdapterQuery(adapterQueries);
    if (auto scripted = TakeScripted(adapterResults)) return Answer(*scripted, length);

    // A scripted result returns above, which leaves the positions of the last unscripted query in
    // force. Where two adapters share an index, emplace keeps the first.
    positionOfIndex_.clear();
    for (std::size_t i = 0; i < adapters.size(); ++i) positionOfIndex_.emplace(adapters[i].info.index, i);
    return LayOutAdapters(
        adapters, [](const FixtureAdapter& adapter) -> const AdapterDescription& { return adapter.info; },
        buffer, length);
}

std::uint32_t FixtureSource::GetPerAdapterInfo(std::uint32_t index, IP_PER_ADAPTER_INFO* buffer,
                                               std::uint32_t* length) {
    perAdapterIndexes.push_back(index);
    // Noted before the lookup, so queries for unknown indexes are recorded too; a null length is
    // recorded as 0.
    perAdapterLengthsGiven.push_back(length != nullptr ? *length : 0);
    const auto found = positionOfIndex_.find(index);
    // The table may have shrunk since the positions were taken, so a position past its end also
    // counts as no data.
    if (found == positionOfIndex_.end() || found->second >= adapters.size()) return kResultNoData;
    FixtureAdapter& adapter = adapters[found->second];
    if (auto scripted = TakeScripted(adapter.perAdapterResults)) return Answer(*scripted, length);
    return LayOutPerAdapter(adapter.perAdapter, buffer, length);
}

std::uint32_t FixtureSource::GetAdaptersAddresses(std::uint32_t family, std::uint32_t flags,
                                                  IP_ADAPTER_ADDRESSES* buffer, std::uint32_t* length) {
    // Family and flags are only recorded; they do not filter the answer.
    addressesQueries.push_back({family, flags});
    if (auto scripted = TakeScripted(addressesResults)) return Answer(*scripted, length);
    // A set but empty list still takes precedence and stands for no records at all.
    if (addressRecords) return LayOutAdapterAddresses(*addressRecords, buffer, length);
    std::vector<const AdapterAddressesDescription*> listed;
    for (const FixtureAdapter& adapter : adapters) {
        if (adapter.addresses) listed.push_back(&*adapter.addresses);
    }
    return LayOutAdapterAddresses(
        listed, [](const AdapterAddressesDescription* a) -> const AdapterAddressesDescription& { return *a; }, buffer,
        length);
}

std::string FixtureSource::ErrorText(std::uint32_t result) {
    return "fixture error " + std::to_string(result);
}

FixtureAdapter MakeEthernetAdapter(std::uint32_t n) {
    FixtureAdapter adapter;
    AdapterDescription& info = adapter.info;
    info.name = "eth" + std::to_string(n);
    info.description = "Fixture Ethernet adapter " + std::to_string(n);
    info.address = {0x02, 0x00, static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                    static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n), 0, 0};
    info.addressLength = 6;
    info.index = n;
    info.type = MIB_IF_TYPE_ETHERNET;
    info.dhcpEnabled = 1;
    // Adapter n's network is 10.b.0.0/16 and its address 10.b.c.d: the low
    // three bytes of n.
    const auto b = static_cast<std::uint8_t>(n >> 16);
    const auto c = static_cast<std::uint8_t>(n >> 8);
    const auto d = static_cast<std::uint8_t>(n);
    info.ipAddresses = {{Dotted(10, b, c, d), "255.255.0.0"}};
    info.gateways = {{Dotted(10, b, 0, 1), "255.255.255.255"}};
    info.dhcpServer = {{Dotted(10, b, 0, 2), "255.255.255.255"}};
    adapter.perAdapter.autoconfigEnabled = 1;
    adapter.perAdapter.dnsServers = {{Dotted(10, b, 0, 53), ""}};

    AdapterAddressesDescription addresses;
    addresses.index = n;
    addresses.name = info.name;
    addresses.description = info.description;
    addresses.friendlyName = info.name;
    std::copy(info.address.begin(), info.address.end(), addresses.physicalAddress.begin());
    addresses.physicalAddressLength = 6;
    addresses.mtu = 1500;
    addresses.type = MIB_IF_TYPE_ETHERNET;
    addresses.operStatus = IfOperStatusUp;
    addresses.transmitLinkSpeed = addresses.receiveLinkSpeed = 1000000000;
    // Unlike b, this keeps the top byte of n. For n = 66051 high is 1 and low is 0x0203, giving
    // fe80::1:203 and 2001:db8:1::203; the link-local addresses carry n as their scope.
    const auto high = static_cast<std::uint16_t>(n >> 16);
    const auto low = static_cast<std::uint16_t>(n);
    addresses.unicastAddresses = {
        {IpAddressBytes::Ipv4(10, b, c, d), 16},
        {Ipv6Groups({0xFE80, 0, 0, 0, 0, 0, high, low}, n), 64},
        {Ipv6Groups({0x2001, 0xDB8, high, 0, 0, 0, 0, low}), 64},
    };
    addresses.gateways = {IpAddressBytes::Ipv4(10, b, 0, 1),
                          Ipv6Groups({0xFE80, 0, 0, 0, 0, 0, 0, 1}, n)};
    addresses.dnsServers = {IpAddressBytes::Ipv4(10, b, 0, 53),
                            Ipv6Groups({0x2001, 0xDB8, high, 0, 0, 0, 0, 0x53})};
    addresses.dnsSuffix = "example.net";
    adapter.addresses = std::move(addresses);
    return adapter;
}

IpAddressBytes Ipv6Groups(const std::array<std::uint16_t, 8>& groups, std::uint32_t scopeId) {
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < 8; ++i) {
        // Each group is stored high byte first, as in network order: 0x2001 becomes 0x20, 0x01.
        bytes[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(groups[i]);
    }
    return IpAddressBytes::Ipv6(bytes, scopeId);
}

void AddEthernetAdapters(FixtureSource& source, std::uint32_t first, std::uint32_t last) {
    // Both ends are included: 1 to 3 appends eth1, eth2 and eth3, and a first above last appends
    // nothing. Existing adapters stay in front.
    for (std::uint32_t n = first; n <= last; ++n) source.adapters.push_back(MakeEthernetAdapter(n));
}

}  // namespace varnholt

#include "sources/layout/adapter_addresses_layout.h"

#include <cstring>
#include <string_view>

#include "base/safe_text.h"

namespace varnholt {
namespace {

constexpr std::size_t RoundUp(std::size_t bytes, std::size_t alignment) {
    return (bytes + alignment - 1) / alignment * alignment;
}

std::size_t SocketAddressBytes(const IpAddressBytes& address) {
    return address.ipv6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Calls `unit(u)` for each UTF-16 code unit of the UTF-8 `text`.
template <typename Unit>
void ForEachUtf16Unit(std::string_view text, Unit unit) {
    if (IsAscii(text)) {  // the usual text: one unit a byte
        for (const char c : text) unit(static_cast<char16_t>(c));
        return;
    }
    while (!text.empty()) {
        const Utf8Character character = DecodeUtf8(text);
        const char32_t c = character.wellFormed ? character.codePoint : 0xFFFD;
        if (c >= 0x10000) {
            unit(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            unit(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            unit(static_cast<char16_t>(c));
        }
        text.remove_prefix(character.length);
    }
}

// The bytes of `text` as NUL-terminated UTF-16.
std::size_t WideTextBytes(std::string_view text) {
    std::size_t units = 1;
    if (IsAscii(text)) {
        units += text.size();
    } else {
        ForEachUtf16Unit(text, [&](char16_t) { ++units; });
    }
    return units * sizeof(AdapterWideChar);
}

// Hands out consecutive parts of one adapter's block.
class BlockSpace {
public:
    explicit BlockSpace(void* start) : at_(static_cast<unsigned char*>(start)) {}

    template <typename T>
    T* Take(std::size_t count = 1) {
        auto* taken = reinterpret_cast<T*>(at_);
        std::memset(at_, 0, count * sizeof(T));
        at_ += count * sizeof(T);
        return taken;
    }

    // The platform's socket address of `address`.
    SOCKET_ADDRESS SocketAddress(const IpAddressBytes& address) {
        SOCKET_ADDRESS result{};
        if (address.ipv6) {
            auto* in6 = Take<sockaddr_in6>();
            in6->sin6_family = AF_INET6;
            std::memcpy(&in6->sin6_addr, address.bytes.data(), 16);
            in6->sin6_scope_id = address.scopeId;
            result.lpSockaddr = reinterpret_cast<sockaddr*>(in6);
            result.iSockaddrLength = static_cast<int>(sizeof *in6);
        } else {
            auto* in4 = Take<sockaddr_in>();
            in4->sin_family = AF_INET;
            std::memcpy(&in4->sin_addr, address.bytes.data(), 4);
            result.lpSockaddr = reinterpret_cast<sockaddr*>(in4);
            result.iSockaddrLength = static_cast<int>(sizeof *in4);
        }
        return result;
    }

    AdapterWideChar* WideText(std::string_view text) {
        auto* const start = reinterpret_cast<AdapterWideChar*>(at_);
        AdapterWideChar* out = start;
        ForEachUtf16Unit(text, [&](char16_t unit) { *out++ = static_cast<AdapterWideChar>(unit); });
        *out++ = 0;
        at_ = reinterpret_cast<unsigned char*>(out);
        return start;
    }

    char* Text(const std::string& text) {
        char* const start = reinterpret_cast<char*>(at_);
        std::memcpy(start, text.c_str(), text.size() + 1);
        at_ += text.size() + 1;
        return start;
    }

private:
    unsigned char* at_;
};

// Links `count` entries taken from `space` as a chain; null for none.
template <typename Entry>
Entry* TakeChain(BlockSpace& space, std::size_t count) {
    if (count == 0) return nullptr;
    Entry* const entries = space.Take<Entry>(count);
    for (std::size_t i = 0; i < count; ++i) {
        entries[i].Length = sizeof(Entry);
        entries[i].Next = i + 1 < count ? &entries[i + 1] : nullptr;
    }
    return entries;
}

}  // namespace

std::size_t AdapterAddressesBytes(const AdapterAddressesDescription& adapter) {
    std::size_t bytes = sizeof(IP_ADAPTER_ADDRESSES) +
                        adapter.unicastAddresses.size() * sizeof(IP_ADAPTER_UNICAST_ADDRESS) +
                        adapter.gateways.size() * sizeof(IP_ADAPTER_GATEWAY_ADDRESS) +
                        adapter.dnsServers.size() * sizeof(IP_ADAPTER_DNS_SERVER_ADDRESS);
    for (const UnicastAddressDescription& unicast : adapter.unicastAddresses) {
        bytes += SocketAddressBytes(unicast.address);
    }
    for (const IpAddressBytes& gateway : adapter.gateways) bytes += SocketAddressBytes(gateway);
    for (const IpAddressBytes& server : adapter.dnsServers) bytes += SocketAddressBytes(server);
    bytes += WideTextBytes(adapter.dnsSuffix) + WideTextBytes(adapter.description) +
             WideTextBytes(adapter.friendlyName) + adapter.name.size() + 1;
    return RoundUp(bytes, alignof(IP_ADAPTER_ADDRESSES));
}

namespace detail {

IP_ADAPTER_ADDRESSES* FillAdapterAddresses(void* at, const AdapterAddressesDescription& adapter) {
    BlockSpace space(at);
    auto* const record = space.Take<IP_ADAPTER_ADDRESSES>();
    record->Length = sizeof *record;
    record->IfIndex = adapter.index;
    record->Ipv6IfIndex = adapter.index;
    std::memcpy(record->PhysicalAddress, adapter.physicalAddress.data(), sizeof record->PhysicalAddress);
    record->PhysicalAddressLength = adapter.physicalAddressLength;
    record->Mtu = adapter.mtu;
    record->IfType = adapter.type;
    record->OperStatus = adapter.operStatus;
    record->TransmitLinkSpeed = adapter.transmitLinkSpeed;
    record->ReceiveLinkSpeed = adapter.receiveLinkSpeed;

    auto* const unicast = TakeChain<IP_ADAPTER_UNICAST_ADDRESS>(space, adapter.unicastAddresses.size());
    auto* const gateways = TakeChain<IP_ADAPTER_GATEWAY_ADDRESS>(space, adapter.gateways.size());
    auto* const dnsServers = TakeChain<IP_ADAPTER_DNS_SERVER_ADDRESS>(space, adapter.dnsServers.size());
    record->FirstUnicastAddress = unicast;
    record->FirstGatewayAddress = gateways;
    record->FirstDnsServerAddress = dnsServers;
    for (std::size_t i = 0; i < adapter.unicastAddresses.size(); ++i) {
        const UnicastAddressDescription& from = adapter.unicastAddresses[i];
        IP_ADAPTER_UNICAST_ADDRESS& entry = unicast[i];
        entry.Address = space.SocketAddress(from.address);
        entry.PrefixOrigin = from.prefixOrigin;
        entry.SuffixOrigin = from.suffixOrigin;
        entry.DadState = from.dadState;
        entry.ValidLifetime = from.validLifetime;
        entry.PreferredLifetime = from.preferredLifetime;
        entry.OnLinkPrefixLength = from.prefixLength;
    }
    for (std::size_t i = 0; i < adapter.gateways.size(); ++i) {
        gateways[i].Address = space.SocketAddress(adapter.gateways[i]);
    }
    for (std::size_t i = 0; i < adapter.dnsServers.size(); ++i) {
        dnsServers[i].Address = space.SocketAddress(adapter.dnsServers[i]);
    }
    record->DnsSuffix = space.WideText(adapter.dnsSuffix);
    record->Description = space.WideText(adapter.description);
    record->FriendlyName = space.WideText(adapter.friendlyName);
    record->AdapterName = space.Text(adapter.name);
    return record;
}

}  // namespace detail
}  // namespace varnholt

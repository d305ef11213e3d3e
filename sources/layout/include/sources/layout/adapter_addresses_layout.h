// Lays adapter-addresses descriptions out in a caller's buffer as Windows'
// GetAdaptersAddresses does: a chain of IP_ADAPTER_ADDRESSES records, each
// followed by its unicast, gateway and DNS server entries, their socket
// addresses and its texts, every link pointing into the same buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/adapter_records.h"
#include "report/adapter_source.h"
#include "sources/layout/buffer_room.h"

namespace varnholt {

// An IPv4 or IPv6 address, laid out as the platform's sockaddr_in or
// sockaddr_in6.
struct IpAddressBytes {
    bool ipv6 = true;
    std::array<std::uint8_t, 16> bytes{};  // network order; IPv4 in the first 4
    std::uint32_t scopeId = 0;             // IPv6 zone (the interface, for link-local)

    static IpAddressBytes Ipv6(const std::array<std::uint8_t, 16>& bytes, std::uint32_t scopeId = 0) {
        return {true, bytes, scopeId};
    }
    static IpAddressBytes Ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
        return {false, {a, b, c, d}, 0};
    }
};

struct UnicastAddressDescription {
    IpAddressBytes address;
    std::uint8_t prefixLength = 0;  // OnLinkPrefixLength
    IP_DAD_STATE dadState = IpDadStatePreferred;
    IP_PREFIX_ORIGIN prefixOrigin = IpPrefixOriginOther;
    IP_SUFFIX_ORIGIN suffixOrigin = IpSuffixOriginOther;
    std::uint32_t validLifetime = UINT32_MAX;  // seconds; UINT32_MAX: forever
    std::uint32_t preferredLifetime = UINT32_MAX;
};

// One adapter's record. Texts are UTF-8 (the wide ones laid out as UTF-16,
// each ill-formed part as U+FFFD); an empty text is laid out as "", never as
// a null pointer, as Windows does.
struct AdapterAddressesDescription {
    std::uint32_t index = 0;  // IfIndex, and Ipv6IfIndex
    std::string name;         // AdapterName
    std::string dnsSuffix;
    std::string description;
    std::string friendlyName;
    std::array<std::uint8_t, 8> physicalAddress{};
    std::uint32_t physicalAddressLength = 0;
    std::uint32_t mtu = 0;
    std::uint32_t type = 0;  // IfType
    IF_OPER_STATUS operStatus = IfOperStatusUnknown;
    std::uint64_t transmitLinkSpeed = kUnknownLinkSpeed;  // bits per second
    std::uint64_t receiveLinkSpeed = kUnknownLinkSpeed;
    std::vector<UnicastAddressDescription> unicastAddresses;
    std::vector<IpAddressBytes> gateways;
    std::vector<IpAddressBytes> dnsServers;
};

// The bytes that one adapter's record with everything it points to takes
// in the buffer (a multiple of the record's alignment).
std::size_t AdapterAddressesBytes(const AdapterAddressesDescription& adapter);

namespace detail {
// Writes `adapter`'s record and what it points to at `at`, which has
// AdapterAddressesBytes(adapter) bytes of room, aligned for the record.
IP_ADAPTER_ADDRESSES* FillAdapterAddresses(void* at, const AdapterAddressesDescription& adapter);
}  // namespace detail

template <typename Adapters, typename Describe>
std::uint32_t LayOutAdapterAddresses(const Adapters& adapters, std::size_t needed, Describe describe, void* buffer,
                                     std::uint32_t* length);

// Behaves as GetAdaptersAddresses: kResultNoData for no adapter,
// kResultBufferOverflow with the size needed in `*length` when it does not
// fit, kResultInvalidParameter without a length or a buffer, else fills
// `buffer`. Nothing is written past `*length` bytes of the buffer.
// `describe(item)` gives the AdapterAddressesDescription of each item.
template <typename Adapters, typename Describe>
std::uint32_t LayOutAdapterAddresses(const Adapters& adapters, Describe describe, void* buffer,
                                     std::uint32_t* length) {
    std::size_t needed = 0;
    for (const auto& item : adapters) needed += AdapterAddressesBytes(describe(item));
    return LayOutAdapterAddresses(adapters, needed, describe, buffer, length);
}

// The same for a caller that knows the bytes that `adapters` need (the sum
// of their AdapterAddressesBytes) without describing them: each adapter is
// described once, as it is written. Nothing is written past `needed` bytes
// either: descriptions that need more than the caller counted give
// kResultInvalidData, with the records in the buffer unfinished.
template <typename Adapters, typename Describe>
std::uint32_t LayOutAdapterAddresses(const Adapters& adapters, std::size_t needed, Describe describe, void* buffer,
                                     std::uint32_t* length) {
    if (adapters.empty()) return kResultNoData;
    const std::uint32_t result = detail::CheckRoom(buffer, length, needed);
    if (result != kResultSuccess) return result;

    auto* at = static_cast<unsigned char*>(buffer);
    std::size_t left = needed;
    IP_ADAPTER_ADDRESSES* previous = nullptr;
    for (const auto& item : adapters) {
        const auto& adapter = describe(item);
        const std::size_t bytes = AdapterAddressesBytes(adapter);
        if (bytes > left) return kResultInvalidData;
        IP_ADAPTER_ADDRESSES* const record = detail::FillAdapterAddresses(at, adapter);
        if (previous != nullptr) previous->Next = record;
        previous = record;
        at += bytes;
        left -= bytes;
    }
    return kResultSuccess;
}

inline std::uint32_t LayOutAdapterAddresses(const std::vector<AdapterAddressesDescription>& adapters, void* buffer,
                                            std::uint32_t* length) {
    return LayOutAdapterAddresses(
        adapters, [](const AdapterAddressesDescription& a) -> const AdapterAddressesDescription& { return a; },
        buffer, length);
}

}  // namespace varnholt

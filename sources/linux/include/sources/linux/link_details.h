// What the JSON report shows of a Linux link beyond the records of
// GetAdaptersInfo and GetPerAdapterInfo: its IPv6 configuration, MTU, state,
// speed and DNS suffix, in the terms of Windows' IP_ADAPTER_ADDRESSES (the
// numbers of its enumerations, its "unknown" values), as plain values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt {

// RFC 2863's ifOperStatus, with its numbers (IF_OPER_STATUS).
enum class OperStatus : std::uint8_t {
    kUp = 1,
    kDown,
    kTesting,
    kUnknown,
    kDormant,
    kNotPresent,
    kLowerLayerDown,
};

// Where an address stands in duplicate address detection, with the
// numbers of IP_DAD_STATE.
enum class AddressState : std::uint8_t {
    kTentative = 1,
    kDuplicate,
    kDeprecated,
    kPreferred,
};

// The report names both by their numbers: OperStatusText, DadStateText
// (report/value_text.h).

// An IPv6 address in network byte order, as the kernel gives it: the layout
// copies it as it is, and text is written only where it is shown.
using Ipv6Bytes = std::array<std::uint8_t, 16>;

// Its canonical text (RFC 5952, as inet_ntop writes it).
std::string Ipv6Text(const Ipv6Bytes& address);

struct LinkIpv6Address {
    // The lifetime of an address that never expires, as Windows writes it.
    static constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

    Ipv6Bytes address{};
    std::uint8_t prefixLength = 0;
    AddressState state = AddressState::kPreferred;
    std::uint32_t preferredLifetime = kInfinite;  // seconds left
    std::uint32_t validLifetime = kInfinite;
};

struct LinkDetails {
    std::uint32_t index = 0;
    std::uint32_t mtu = 0;
    OperStatus operStatus = OperStatus::kUnknown;
    std::optional<std::uint64_t> linkSpeed;  // bits per second; nothing where the system does not know it
    std::vector<LinkIpv6Address> ipv6Addresses;  // kernel order
    std::vector<Ipv6Bytes> ipv6Gateways;         // the main table's ::/0 next hops, lowest metric first, each once
    std::vector<std::string> ipv6DnsServers;     // as DnsServerList: the link's own, else the system's
    std::optional<std::string> dnsSuffix;        // the lease's domain, else the first search domain
};

}  // namespace varnholt

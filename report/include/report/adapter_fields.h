// The report's fields, once: their names, order, kinds and where each value
// comes from. The text report and the JSON report are both written from
// this table, so the two cannot disagree on a label, its place or which
// fields an adapter without per-adapter settings leaves out. The fields of
// group kJsonOnly, last, are the JSON report's alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "report/adapter_records.h"
#include "report/json_writer.h"
#include "report/value_text.h"

namespace varnholt {

// How a field is written. Text report / JSON:
enum class FieldKind : std::uint8_t {
    kName,             // escaped text / string
    kHardwareAddress,  // 00:1A:2B:3C:4D:5E / the same as a string
    kNumber,           // signed decimal / number
    kFlag,             // the number as it is / false for 0, else true
    kTrueFalse,        // true or false / boolean
    kAddresses,        // one line per entry / [{"IpAddress": ..., "IpMask": ...}, ...]
    kFirstMask,        // the first entry's mask / not written (each address has its mask)
    kAddressList,      // one line per entry / array of strings, [] for the empty chain
    kSingleAddress,    // the embedded entry's address / string, null when empty
    // JSON only; each null (or []) where the value is not known:
    kIpv6Addresses,    // [{"IpAddress": ..., "PrefixLength": ..., "Scope": ..., "State": ...}, ...]
    kIpv6Gateways,     // the IPv6 entries of a gateway chain, array of strings
    kIpv6DnsServers,   // the IPv6 entries of a DNS server chain, array of strings
    kCount,            // number (unsigned, 32 bits)
    kOperStatus,       // RFC 2863's name of an IF_OPER_STATUS
    kBitsPerSecond,    // number (unsigned, 64 bits)
    kWideText,         // UTF-16 text as a string, null when empty
    kTime,             // seconds since 1970 as an RFC 3339 time in UTC
};

// Which record a field is read from, which is also when it is written: the
// per-adapter fields stand between the adapter record's two groups, and are
// left out when that record cannot be read. The JSON-only fields come last,
// read from the adapter record and its IP_ADAPTER_ADDRESSES record.
enum class FieldGroup : std::uint8_t { kAdapter, kPerAdapter, kAdapterEnd, kJsonOnly };

// What the JSON-only fields are read from: the adapter record, and the
// IP_ADAPTER_ADDRESSES record of its interface, null when not known.
struct AdapterFacts {
    const IP_ADAPTER_INFO& adapter;
    const IP_ADAPTER_ADDRESSES* addresses;
};

// A field's value as its kind reads it.
struct FieldValue {
    std::string_view text;                // kName, kSingleAddress
    std::uint32_t number = 0;             // kNumber, kFlag, kTrueFalse
    const std::uint8_t (*hardwareAddress)[8] = nullptr;  // kHardwareAddress
    const IP_ADDR_STRING* chain = nullptr;               // kAddresses, kFirstMask, kAddressList
    // The JSON-only kinds; `known` false writes null (the chains: []).
    bool known = false;
    std::uint64_t wideNumber = 0;                           // kCount, kOperStatus, kBitsPerSecond
    std::int64_t seconds = 0;                               // kTime
    const AdapterWideChar* wideText = nullptr;              // kWideText
    const IP_ADAPTER_UNICAST_ADDRESS* unicast = nullptr;    // kIpv6Addresses
    const IP_ADAPTER_GATEWAY_ADDRESS* gateway = nullptr;    // kIpv6Gateways
    const IP_ADAPTER_DNS_SERVER_ADDRESS* dnsServer = nullptr;  // kIpv6DnsServers
};

struct AdapterField {
    std::string_view label;  // the text report's label, "=" included
    JsonKey key;             // the JSON key: the label without its "="
    FieldKind kind;
    FieldGroup group;
    FieldValue (*fromAdapter)(const IP_ADAPTER_INFO&);        // groups kAdapter and kAdapterEnd
    FieldValue (*fromPerAdapter)(const IP_PER_ADAPTER_INFO&);  // group kPerAdapter
    FieldValue (*fromFacts)(const AdapterFacts&);              // group kJsonOnly
};

namespace fields {
constexpr FieldValue Text(std::string_view text) { return {text, 0, nullptr, nullptr}; }
constexpr FieldValue Number(std::uint32_t number) { return {{}, number, nullptr, nullptr}; }
constexpr FieldValue Chain(const IP_ADDR_STRING& first) { return {{}, 0, nullptr, &first}; }

template <ConstantName label>
constexpr AdapterField Adapter(FieldKind kind, FieldValue (*read)(const IP_ADAPTER_INFO&),
                               FieldGroup group = FieldGroup::kAdapter) {
    return {label.View(), JsonKey::Of<label, 1>(), kind, group, read, nullptr, nullptr};
}
template <ConstantName label>
constexpr AdapterField PerAdapter(FieldKind kind, FieldValue (*read)(const IP_PER_ADAPTER_INFO&)) {
    return {label.View(), JsonKey::Of<label, 1>(), kind, FieldGroup::kPerAdapter, nullptr, read, nullptr};
}
// A JSON-only field: a key, no label.
template <ConstantName key>
constexpr AdapterField JsonOnly(FieldKind kind, FieldValue (*read)(const AdapterFacts&)) {
    return {{}, JsonKey::Of<key>(), kind, FieldGroup::kJsonOnly, nullptr, nullptr, read};
}

// A fact of the IP_ADAPTER_ADDRESSES record, unknown without one.
constexpr FieldValue Known(const IP_ADAPTER_ADDRESSES* addresses, std::uint64_t number) {
    FieldValue value;
    value.known = addresses != nullptr;
    value.wideNumber = number;
    return value;
}
constexpr FieldValue LinkSpeed(const IP_ADAPTER_ADDRESSES* addresses) {
    FieldValue value;
    value.known = addresses != nullptr && addresses->TransmitLinkSpeed != kUnknownLinkSpeed;
    value.wideNumber = addresses != nullptr ? addresses->TransmitLinkSpeed : 0;
    return value;
}
// A lease time of the adapter record: known where DHCP is on and the time set.
constexpr FieldValue LeaseTime(const IP_ADAPTER_INFO& adapter, std::int64_t seconds) {
    FieldValue value;
    value.known = adapter.DhcpEnabled != 0 && seconds != 0;
    value.seconds = seconds;
    return value;
}
}  // namespace fields

// Every field in report order.
inline constexpr std::size_t kAdapterFieldCount = 25;
inline constexpr std::array<AdapterField, kAdapterFieldCount> kAdapterFields = [] {
    using namespace fields;
    using K = FieldKind;
    using A = IP_ADAPTER_INFO;
    using P = IP_PER_ADAPTER_INFO;
    using F = AdapterFacts;
    constexpr FieldGroup kEnd = FieldGroup::kAdapterEnd;
    return std::array<AdapterField, kAdapterFieldCount>{
        Adapter<"AdapterName=">(K::kName, [](const A& a) { return Text(FieldText(a.AdapterName)); }),
        Adapter<"Description=">(K::kName, [](const A& a) { return Text(FieldText(a.Description)); }),
        Adapter<"Address=">(K::kHardwareAddress, [](const A& a) { return FieldValue{{}, 0, &a.Address, nullptr}; }),
        Adapter<"Index=">(K::kNumber, [](const A& a) { return Number(a.Index); }),
        Adapter<"Type=">(K::kNumber, [](const A& a) { return Number(a.Type); }),
        Adapter<"DhcpEnabled=">(K::kFlag, [](const A& a) { return Number(a.DhcpEnabled); }),
        Adapter<"IpAddressList=">(K::kAddresses, [](const A& a) { return Chain(a.IpAddressList); }),
        Adapter<"IpMask=">(K::kFirstMask, [](const A& a) { return Chain(a.IpAddressList); }),
        Adapter<"GatewayList=">(K::kAddressList, [](const A& a) { return Chain(a.GatewayList); }),
        Adapter<"DhcpServer=">(K::kSingleAddress,
                [](const A& a) { return Text(FieldText(a.DhcpServer.IpAddress.String)); }),
        PerAdapter<"AutoconfigEnabled=">(K::kFlag, [](const P& p) { return Number(p.AutoconfigEnabled); }),
        PerAdapter<"AutoconfigActive=">(K::kFlag, [](const P& p) { return Number(p.AutoconfigActive); }),
        PerAdapter<"DnsServerList=">(K::kAddressList, [](const P& p) { return Chain(p.DnsServerList); }),
        Adapter<"HaveWins=">(K::kTrueFalse, [](const A& a) { return Number(a.HaveWins != 0 ? 1u : 0u); }, kEnd),
        Adapter<"PrimaryWinsServer=">(K::kSingleAddress,
                [](const A& a) { return Text(FieldText(a.PrimaryWinsServer.IpAddress.String)); }, kEnd),
        Adapter<"SecondaryWinsServer=">(K::kSingleAddress,
                [](const A& a) { return Text(FieldText(a.SecondaryWinsServer.IpAddress.String)); }, kEnd),
        JsonOnly<"Ipv6AddressList">(K::kIpv6Addresses, [](const F& f) {
            FieldValue value;
            value.unicast = f.addresses != nullptr ? f.addresses->FirstUnicastAddress : nullptr;
            return value;
        }),
        JsonOnly<"Ipv6GatewayList">(K::kIpv6Gateways, [](const F& f) {
            FieldValue value;
            value.gateway = f.addresses != nullptr ? f.addresses->FirstGatewayAddress : nullptr;
            return value;
        }),
        JsonOnly<"Ipv6DnsServerList">(K::kIpv6DnsServers, [](const F& f) {
            FieldValue value;
            value.dnsServer = f.addresses != nullptr ? f.addresses->FirstDnsServerAddress : nullptr;
            return value;
        }),
        JsonOnly<"Mtu">(K::kCount,
                [](const F& f) { return Known(f.addresses, f.addresses != nullptr ? f.addresses->Mtu : 0); }),
        JsonOnly<"OperStatus">(K::kOperStatus, [](const F& f) {
            return Known(f.addresses, f.addresses != nullptr
                                          ? static_cast<std::uint32_t>(EnumerationValue(f.addresses->OperStatus))
                                          : 0);
        }),
        JsonOnly<"LinkSpeed">(K::kBitsPerSecond, [](const F& f) { return LinkSpeed(f.addresses); }),
        JsonOnly<"DnsSuffix">(K::kWideText, [](const F& f) {
            FieldValue value;
            value.wideText = f.addresses != nullptr ? f.addresses->DnsSuffix : nullptr;
            return value;
        }),
        JsonOnly<"LeaseObtained">(K::kTime, [](const F& f) { return LeaseTime(f.adapter, f.adapter.LeaseObtained); }),
        JsonOnly<"LeaseExpires">(K::kTime, [](const F& f) { return LeaseTime(f.adapter, f.adapter.LeaseExpires); }),
    };
}();

static_assert(
    [] {
        for (const AdapterField& field : kAdapterFields) {
            const bool labelled = field.label.size() >= 2 && field.label.back() == '=';
            if (labelled != (field.group != FieldGroup::kJsonOnly)) return false;
        }
        return true;
    }(),
    "every label of the text report is a name and \"=\"; the JSON-only fields have none");

// The index of a field in kAdapterFields, known at compile time.
template <std::size_t I>
using FieldIndex = std::integral_constant<std::size_t, I>;

namespace fields {
template <FieldGroup group, std::size_t I, typename Record, typename Write>
void WriteIfInGroup(const Record& record, const Write& write) {
    constexpr AdapterField field = kAdapterFields[I];
    if constexpr (field.group == group) {
        if constexpr (group == FieldGroup::kPerAdapter) {
            write(FieldIndex<I>(), field.fromPerAdapter(record));
        } else if constexpr (group == FieldGroup::kJsonOnly) {
            write(FieldIndex<I>(), field.fromFacts(record));
        } else {
            write(FieldIndex<I>(), field.fromAdapter(record));
        }
    }
}
}  // namespace fields

// Calls `write(FieldIndex<I>(), value)` for each field I of `group` in
// report order, reading it from `record` (the adapter record, for
// kPerAdapter the per-adapter record, for kJsonOnly the AdapterFacts). The table is walked at compile time:
// each field is written by straight code, as if written out by hand.
template <FieldGroup group, typename Record, typename Write>
void ForEachField(const Record& record, const Write& write) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (fields::WriteIfInGroup<group, I>(record, write), ...);
    }(std::make_index_sequence<kAdapterFields.size()>());
}

}  // namespace varnholt

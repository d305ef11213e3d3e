// The report's fields, once: their names, order, kinds and where each value
// comes from. The text report and the JSON report are both written from
// this table, so the two cannot disagree on a label, its place or which
// fields an adapter without per-adapter settings leaves out.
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
};

// Which record a field is read from, which is also when it is written: the
// per-adapter fields stand between the adapter record's two groups, and are
// left out when that record cannot be read.
enum class FieldGroup : std::uint8_t { kAdapter, kPerAdapter, kAdapterEnd };

// A field's value as its kind reads it.
struct FieldValue {
    std::string_view text;                // kName, kSingleAddress
    std::uint32_t number = 0;             // kNumber, kFlag, kTrueFalse
    const std::uint8_t (*hardwareAddress)[8] = nullptr;  // kHardwareAddress
    const IP_ADDR_STRING* chain = nullptr;               // kAddresses, kFirstMask, kAddressList
};

struct AdapterField {
    std::string_view label;  // the text report's label, "=" included
    JsonKey key;             // the JSON key: the label without its "="
    FieldKind kind;
    FieldGroup group;
    FieldValue (*fromAdapter)(const IP_ADAPTER_INFO&);        // groups kAdapter and kAdapterEnd
    FieldValue (*fromPerAdapter)(const IP_PER_ADAPTER_INFO&);  // group kPerAdapter
};

namespace fields {
constexpr FieldValue Text(std::string_view text) { return {text, 0, nullptr, nullptr}; }
constexpr FieldValue Number(std::uint32_t number) { return {{}, number, nullptr, nullptr}; }
constexpr FieldValue Chain(const IP_ADDR_STRING& first) { return {{}, 0, nullptr, &first}; }

template <ConstantName label>
constexpr AdapterField Adapter(FieldKind kind, FieldValue (*read)(const IP_ADAPTER_INFO&),
                               FieldGroup group = FieldGroup::kAdapter) {
    return {label.View(), JsonKey::Of<label, 1>(), kind, group, read, nullptr};
}
template <ConstantName label>
constexpr AdapterField PerAdapter(FieldKind kind, FieldValue (*read)(const IP_PER_ADAPTER_INFO&)) {
    return {label.View(), JsonKey::Of<label, 1>(), kind, FieldGroup::kPerAdapter, nullptr, read};
}
}  // namespace fields

// Every field in report order.
inline constexpr std::array<AdapterField, 16> kAdapterFields = [] {
    using namespace fields;
    using K = FieldKind;
    using A = IP_ADAPTER_INFO;
    using P = IP_PER_ADAPTER_INFO;
    constexpr FieldGroup kEnd = FieldGroup::kAdapterEnd;
    return std::array<AdapterField, 16>{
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
    };
}();

static_assert(
    [] {
        for (const AdapterField& field : kAdapterFields) {
            if (field.label.size() < 2 || field.label.back() != '=') return false;
        }
        return true;
    }(),
    "every label is a name and \"=\"");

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
        } else {
            write(FieldIndex<I>(), field.fromAdapter(record));
        }
    }
}
}  // namespace fields

// Calls `write(FieldIndex<I>(), value)` for each field I of `group` in
// report order, reading it from `record` (the adapter record, or for
// kPerAdapter the per-adapter record). The table is walked at compile time:
// each field is written by straight code, as if written out by hand.
template <FieldGroup group, typename Record, typename Write>
void ForEachField(const Record& record, const Write& write) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (fields::WriteIfInGroup<group, I>(record, write), ...);
    }(std::make_index_sequence<kAdapterFields.size()>());
}

}  // namespace varnholt

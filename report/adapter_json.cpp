/*
 * Writes the adapters as one JSON document, sent to the sink in pieces: the opening, one piece per
 * adapter, and the closing. The walk drives a visitor that opens an object, adds members from the
 * field table group by group, and closes it; a second query's records, found by adapter index,
 * supply the last group. The writer and the visitor share one text buffer, which is emptied after
 * each piece while the writer stays inside the open array, so memory holds one adapter's text at a
 * time.
 */
#include "report/adapter_json.h"

#include <charconv>
#include <cstring>
#include <string>

#include "report/adapter_addresses.h"
#include "report/adapter_fields.h"
#include "report/adapter_walk.h"
#include "report/json_writer.h"
#include "report/system_text.h"
#include "report/value_text.h"

namespace varnholt {
namespace {

using Layout = JsonWriter::Layout;

constexpr JsonKey kSchemaVersion = JsonKey::Of<"schemaVersion">();
constexpr JsonKey kAdapters = JsonKey::Of<"adapters">();
constexpr JsonKey kIpAddress = JsonKey::Of<"IpAddress">();
constexpr JsonKey kIpMask = JsonKey::Of<"IpMask">();
constexpr JsonKey kPrefixLength = JsonKey::Of<"PrefixLength">();
constexpr JsonKey kScope = JsonKey::Of<"Scope">();
constexpr JsonKey kState = JsonKey::Of<"State">();

// A chain of one entry without an address (and, where masks are shown,
// without a mask): the records' way of saying that a list is empty.
bool IsEmptyChain(const IP_ADDR_STRING& first, bool withMasks) {
    return first.Next == nullptr && first.IpAddress.String[0] == '\0' &&
           (!withMasks || first.IpMask.String[0] == '\0');
}

// A record's text as a JSON string: the platform's text converted to UTF-8.
void RecordText(JsonWriter& json, std::string_view text) { json.String(SystemTextAsUtf8(text)); }

// [{"IpAddress": ..., "IpMask": ...}, ...], one entry a line, in link order.
void AddressesWithMasks(JsonWriter& json, const IP_ADDR_STRING& first) {
    json.BeginArray(Layout::kLines);
    // A lone blank entry gives an empty array. Once the chain has a second entry, blank ones are
    // written too, as empty strings.
    if (!IsEmptyChain(first, true)) {
        for (const IP_ADDR_STRING* entry = &first; entry != nullptr; entry = entry->Next) {
            json.BeginObject(Layout::kInline);
            json.Key(kIpAddress);
            RecordText(json, FieldText(entry->IpAddress.String));
            json.Key(kIpMask);
            RecordText(json, FieldText(entry->IpMask.String));
            json.EndObject();
        }
    }
    json.EndArray();
}

// ["...", ...]: the address of every entry in link order.
void AddressArray(JsonWriter& json, const IP_ADDR_STRING& first) {
    json.BeginArray(Layout::kInline);
    // Masks play no part here: a lone entry with a mask but no address still gives an empty array.
    if (!IsEmptyChain(first, false)) {
        for (const IP_ADDR_STRING* entry = &first; entry != nullptr; entry = entry->Next) {
            RecordText(json, FieldText(entry->IpAddress.String));
        }
    }
    json.EndArray();
}

// The IPv6 address of a socket address; false for one of another family.
bool Ipv6Of(const SOCKET_ADDRESS& address, std::uint8_t (&bytes)[16]) {
    // Pointer, family and length are all tested before the cast, because a structure shorter than
    // sockaddr_in6 would be read past its end.
    const sockaddr* const socketAddress = address.lpSockaddr;
    if (socketAddress == nullptr || socketAddress->sa_family != AF_INET6 ||
        address.iSockaddrLength < static_cast<int>(sizeof(sockaddr_in6))) {
        return false;
    }
    std::memcpy(bytes, &reinterpret_cast<const sockaddr_in6*>(socketAddress)->sin6_addr, sizeof bytes);
    return true;
}

// A JSON string of text that `append(out)` writes and that has nothing to
// escape (digits, hexadecimal, colons, ...), written in place.
template <typename Append>
void PlainString(JsonWriter& json, Append append) {
    // Asking the writer for its value text makes this count as the value of the pending key or as
    // the next array element. Anything the callback appends goes out unescaped, so text from a
    // record must go through RecordText instead.
    std::string& out = json.ValueText();
    out.push_back('"');
    append(out);
    out.push_back('"');
}

// An IPv6 address as a JSON string: RFC 5952's text.
void Ipv6String(JsonWriter& json, const std::uint8_t (&bytes)[16]) {
    PlainString(json, [&](std::string& out) { AppendIpv6Text(out, bytes); });
}

// One of the report's names (OperStatusText, DadStateText) as a JSON string.
void Name(JsonWriter& json, std::string_view name) {
    PlainString(json, [&](std::string& out) { out.append(name); });
}

// The scope that an IPv6 unicast address has by its prefix.
std::string_view ScopeOf(const std::uint8_t (&bytes)[16]) {
    static constexpr std::uint8_t kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // The results carry their own quotes because the caller passes them on as literals.
    if (std::memcmp(bytes, kLoopback, sizeof kLoopback) == 0) return "\"host\"";
    // The first ten bits decide. FE BF still counts as link, since BF & C0 is 80; FE C0 gives C0
    // and is site.
    if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80) return "\"link\"";
    if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0xC0) return "\"site\"";
    return "\"global\"";
}

// [{"IpAddress": ..., "PrefixLength": ..., "Scope": ..., "State": ...}, ...]:
// the IPv6 unicast addresses in the chain's order, one a line.
void Ipv6Addresses(JsonWriter& json, const IP_ADAPTER_UNICAST_ADDRESS* first) {
    json.BeginArray(Layout::kLines);
    for (const IP_ADAPTER_UNICAST_ADDRESS* entry = first; entry != nullptr; entry = entry->Next) {
        std::uint8_t bytes[16];
        const std::string_view state = DadStateText(EnumerationValue(entry->DadState));
        // Skipped before the object is opened, so an entry of another family, or one whose state
        // has no name, leaves nothing half written in the array.
        if (!Ipv6Of(entry->Address, bytes) || state.empty()) continue;
        json.BeginObject(Layout::kInline);
        json.Key(kIpAddress);
        Ipv6String(json, bytes);
        json.Key(kPrefixLength);
        AppendDecimalText(json.ValueText(), entry->OnLinkPrefixLength);
        json.Key(kScope);
        json.Literal(ScopeOf(bytes));
        json.Key(kState);
        Name(json, state);
        json.EndObject();
    }
    json.EndArray();
}

// ["...", ...]: the IPv6 addresses of a gateway or DNS server chain.
template <typename Entry>
void Ipv6AddressArray(JsonWriter& json, const Entry* first) {
    json.BeginArray(Layout::kInline);
    for (const Entry* entry = first; entry != nullptr; entry = entry->Next) {
        std::uint8_t bytes[16];
        // Entries of another family are left out, so a chain holding none of IPv6 gives an empty
        // array.
        if (Ipv6Of(entry->Address, bytes)) Ipv6String(json, bytes);
    }
    json.EndArray();
}

// Writes one key and exactly one value in the form its kind asks for, with null where a single
// value is unknown or empty. The first-mask kind returns before the key is written, as a key
// without a value would break the JSON.
template <FieldKind kind>
void Member(JsonWriter& json, const JsonKey& key, const FieldValue& value) {
    if constexpr (kind == FieldKind::kFirstMask) return;  // every address carries its own mask
    json.Key(key);
    switch (kind) {
        case FieldKind::kName: RecordText(json, value.text); break;
        case FieldKind::kHardwareAddress:
            PlainString(json, [&](std::string& out) { AppendHardwareAddressText(out, *value.hardwareAddress); });
            break;
        case FieldKind::kNumber: AppendDecimalText(json.ValueText(), value.number); break;
        case FieldKind::kFlag:
        case FieldKind::kTrueFalse: json.Bool(value.number != 0); break;
        case FieldKind::kAddresses: AddressesWithMasks(json, *value.chain); break;
        case FieldKind::kAddressList: AddressArray(json, *value.chain); break;
        case FieldKind::kSingleAddress:
            if (value.text.empty()) {
                json.Null();
            } else {
                RecordText(json, value.text);
            }
            break;
        case FieldKind::kFirstMask: break;
        case FieldKind::kIpv6Addresses: Ipv6Addresses(json, value.unicast); break;
        case FieldKind::kIpv6Gateways: Ipv6AddressArray(json, value.gateway); break;
        case FieldKind::kIpv6DnsServers: Ipv6AddressArray(json, value.dnsServer); break;
        case FieldKind::kCount:
        case FieldKind::kBitsPerSecond:
            if (value.known) {
                // Twenty digits hold the largest 64-bit value, so the conversion cannot run out of
                // room. It adds no terminating NUL, so the end comes from the returned pointer.
                char digits[20];  // 18446744073709551615
                const auto written = std::to_chars(digits, digits + sizeof digits, value.wideNumber);
                json.ValueText().append(digits, written.ptr);
            } else {
                json.Null();
            }
            break;
        case FieldKind::kOperStatus:
            if (value.known) {
                Name(json, OperStatusText(value.wideNumber));
            } else {
                json.Null();
            }
            break;
        case FieldKind::kWideText:
            // A missing text and an empty one both become null.
            if (value.wideText != nullptr && value.wideText[0] != 0) {
                std::string utf8;
                AppendUtf16AsUtf8(utf8, value.wideText);
                json.String(utf8);
            } else {
                json.Null();
            }
            break;
        case FieldKind::kTime:
            // A time that is known but that RFC 3339 text cannot express becomes null as well.
            if (value.known && IsRfc3339Time(value.seconds)) {
                PlainString(json, [&](std::string& out) { AppendRfc3339Time(out, value.seconds); });
            } else {
                json.Null();
            }
            break;
    }
}

// One adapter object a piece: its members in the table's order.
class JsonObjects : public AdapterVisitor {
public:
    JsonObjects(JsonWriter& json, std::string& text, TextSink& out, const AdapterAddresses& addresses)
        : json_(json), text_(text), out_(out), addresses_(addresses) {}

    // Leaves the object open; the members of the later calls go into it until EndAdapter closes
    // it.
    void BeginAdapter(const IP_ADAPTER_INFO& adapter) override {
        json_.BeginObject(Layout::kLines);
        ForEachField<FieldGroup::kAdapter>(adapter, Write{json_});
    }

    // The walk skips this call when the adapter's own query fails, so these members are then
    // absent from the object, not null.
    void PerAdapter(const IP_PER_ADAPTER_INFO& perAdapter) override {
        ForEachField<FieldGroup::kPerAdapter>(perAdapter, Write{json_});
    }

    void EndAdapter(const IP_ADAPTER_INFO& adapter) override {
        ForEachField<FieldGroup::kAdapterEnd>(adapter, Write{json_});
        // The lookup gives null when the second query failed or has no record for this index, and
        // the facts are built from that all the same.
        ForEachField<FieldGroup::kJsonOnly>(AdapterFacts{adapter, addresses_.Find(adapter.Index)}, Write{json_});
        json_.EndObject();
        // The object is complete here, so the piece can leave. Clearing the shared text afterwards
        // keeps it from being sent twice.
        out_.Write(text_);
        text_.clear();
    }

private:
    // The field's position is a template argument, so its kind and key are picked from the table
    // at compile time.
    struct Write {
        JsonWriter& json;
        template <std::size_t I>
        void operator()(FieldIndex<I>, const FieldValue& value) const {
            Member<kAdapterFields[I].kind>(json, kAdapterFields[I].key, value);
        }
    };

    JsonWriter& json_;
    std::string& text_;
    TextSink& out_;
    const AdapterAddresses& addresses_;
};

}  // namespace

// Nothing reaches the sink until the adapter query has succeeded or found no data; when that query
// fails it throws, and the sink has received nothing.
void WriteAdapterJson(AdapterInfoSource& source, TextSink& out) {
    AdapterWalk walk(source);
    // Comes before the first query, so the source knows by then that an addresses query is to
    // follow.
    source.ExpectAddressesQuery();
    const bool any = walk.QueryAdapters();
    std::string text;
    JsonWriter json(text);
    json.BeginObject(Layout::kLines);
    json.Key(kSchemaVersion);
    AppendDecimalText(json.ValueText(), kJsonSchemaVersion);
    json.Key(kAdapters);
    json.BeginArray(Layout::kLines);
    // Without adapters the addresses query is not made, and the opening stays in the buffer to go
    // out with the closing as a single piece holding an empty array.
    if (any) {
        // Declared ahead of the visitor, which keeps a reference to it, so the records outlast the
        // whole walk.
        const AdapterAddresses addresses(source);
        out.Write(text);
        text.clear();
        JsonObjects objects(json, text, out, addresses);
        walk.VisitAdapters(objects);
    }
    // The writer still has the array and the outer object open, although their opening text has
    // already been sent.
    json.EndArray();
    json.EndObject();
    text.push_back('\n');
    out.Write(text);
}

}  // namespace varnholt

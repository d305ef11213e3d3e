// The adapter report as one JSON document, for programs that read it:
//
//   {"schemaVersion": 1, "adapters": [{"AdapterName": ..., "Description": ..., ...}, ...]}
//
// Each adapter object has the text report's values under the text report's
// labels, typed: numbers as numbers, the flags as booleans, the address list
// with every address's mask, the other lists as arrays, the single addresses
// as a string or null. After them come the keys that the text report does
// not have (IPv6, MTU, link state and speed, DNS suffix, lease times), each
// always there, null or [] where not known. varnholt-report(1) describes
// every key; report/schema/varnholt-report.schema.json is the document's
// JSON Schema.
#pragma once

#include <cstdint>
#include <string_view>

#include "report/adapter_source.h"

namespace varnholt {

// The version of the document's schema, its "schemaVersion": raised with
// any change of a key's name, type or meaning and with any key added or
// taken away, as the schema then describes another document.
constexpr std::uint32_t kJsonSchemaVersion = 1;

// Receives the document in pieces, in order.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void Write(std::string_view text) = 0;
};

// Writes the JSON report of every adapter that `source` delivers to `out`,
// from the same queries as the text report (adapter_report.h), one piece per
// adapter. A failed adapter query throws an Exception before anything is
// written; no adapters at all is an empty array. An adapter whose
// per-adapter query failed has no AutoconfigEnabled, AutoconfigActive and
// DnsServerList keys. The IP_ADAPTER_ADDRESSES records are asked for once,
// after the adapter records; when that query fails, or lists no record of
// an adapter's index, that adapter's keys from them are null or [].
void WriteAdapterJson(AdapterInfoSource& source, TextSink& out);

}  // namespace varnholt

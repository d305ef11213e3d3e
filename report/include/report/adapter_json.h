// The adapter report as one JSON document, for programs that read it:
//
//   {"adapters": [{"AdapterName": ..., "Description": ..., ...}, ...]}
//
// Each adapter object has the text report's values under the text report's
// labels, typed: numbers as numbers, the flags as booleans, the address list
// with every address's mask, the other lists as arrays, the single addresses
// as a string or null. varnholt-report(1) describes every key.
#pragma once

#include <string_view>

#include "report/adapter_source.h"

namespace varnholt {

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
// DnsServerList keys.
void WriteAdapterJson(AdapterInfoSource& source, TextSink& out);

}  // namespace varnholt

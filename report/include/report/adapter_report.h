// The adapter report: one block of "Label=value" lines for every adapter.
#pragma once

#include <cstdint>

#include "report/adapter_source.h"
#include "report/line_list.h"

namespace varnholt {

// Size of each query buffer at the start of a run.
constexpr std::uint32_t kInitialBufferSize = 4096;
// How often a query is asked again with a larger buffer before giving up.
constexpr int kMaxQueryTries = 8;

// Clears `lines` and writes the report of every adapter that `source`
// delivers. A failed adapter query throws an Exception that names it (no
// adapters at all is an empty report); a failed per-adapter query only leaves
// that adapter's autoconfiguration and DNS lines out.
void WriteAdapterReport(AdapterInfoSource& source, LineList& lines);

}  // namespace varnholt

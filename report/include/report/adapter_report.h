// The adapter report: one block of "Label=value" lines for every adapter.
#pragma once

#include "report/adapter_source.h"
#include "report/adapter_walk.h"
#include "report/line_list.h"

namespace varnholt {

// Clears `lines` and writes the report of every adapter that `source`
// delivers. A failed adapter query throws an Exception that names it (no
// adapters at all is an empty report); a failed per-adapter query only leaves
// that adapter's autoconfiguration and DNS lines out.
void WriteAdapterReport(AdapterInfoSource& source, LineList& lines);

}  // namespace varnholt

// The evidence behind each adapter's facts, for people (varnholt-report
// --explain): which sources the adapter queries looked at, whether each
// counted and why not. A source that keeps such evidence offers it here; the
// rules it explains are the ones its queries applied.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/adapter_source.h"
#include "report/line_list.h"

namespace varnholt {

class AdapterEvidence {
public:
    virtual ~AdapterEvidence() = default;

    // One line per source that the latest queries looked at for interface
    // `index`, in the order they were looked at.
    virtual std::vector<std::string> EvidenceFor(std::uint32_t index) = 0;
};

// Runs the adapter queries of `source` and writes, for each adapter in
// chain order, the line "AdapterName=NAME", then each line of its evidence
// indented by two blanks, then an empty line. Every line is escaped as the
// report's values are. A failed query throws as WriteAdapterReport does.
void WriteAdapterEvidence(AdapterInfoSource& source, AdapterEvidence& evidence, LineList& lines);

}  // namespace varnholt

// One run of the two adapter queries: the adapter records, then each
// adapter's per-adapter record, handed in chain order to a visitor. The text
// report and the JSON report are both written from this walk.
#pragma once

#include <cstdint>

#include "report/adapter_records.h"
#include "report/adapter_source.h"
#include "report/query_buffer.h"

namespace varnholt {

// Size of each query buffer at the start of a run.
constexpr std::uint32_t kInitialBufferSize = 4096;
// How often a query is asked again with a larger buffer before giving up.
constexpr int kMaxQueryTries = 8;

// Receives each adapter of a walk, in three steps.
class AdapterVisitor {
public:
    virtual ~AdapterVisitor() = default;
    // Before the adapter's per-adapter query.
    virtual void BeginAdapter(const IP_ADAPTER_INFO& adapter) = 0;
    // Only when that query succeeded; the record lives until EndAdapter.
    virtual void PerAdapter(const IP_PER_ADAPTER_INFO& perAdapter) = 0;
    // After the query, whatever its result.
    virtual void EndAdapter(const IP_ADAPTER_INFO& adapter) = 0;
};

// Owns the two query buffers of one run.
class AdapterWalk {
public:
    explicit AdapterWalk(AdapterInfoSource& source);

    // Asks for the adapter chain, growing the buffer while the source says it
    // is too small. Returns false when the system has no adapter; a failed
    // query throws an Exception that names it.
    bool QueryAdapters();

    // After QueryAdapters returned true: asks for each adapter's per-adapter
    // record and hands both to `visitor`, adapter by adapter in chain order.
    void VisitAdapters(AdapterVisitor& visitor);

private:
    AdapterInfoSource& source_;
    QueryBuffer adapterBuffer_;
    QueryBuffer perAdapterBuffer_;
};

}  // namespace varnholt

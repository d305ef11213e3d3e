// One run of the two adapter queries: the adapter records, then each
// adapter's per-adapter record, handed in chain order to a visitor. The text
// report, its evidence (--explain) and the JSON report are all written from
// this walk.
#pragma once

#include <cstdint>
#include <new>

#include "report/adapter_records.h"
#include "report/adapter_source.h"
#include "report/line_list.h"
#include "report/query_buffer.h"

namespace varnholt {

// Size of each query buffer at the start of a run.
constexpr std::uint32_t kInitialBufferSize = 4096;
// How often a query is asked again with a larger buffer before giving up.
constexpr int kMaxQueryTries = 8;

// Calls `query(&length)`, which fills `buffer` and is given its capacity in
// `length`, again with the buffer grown to the size asked for while it
// answers kResultBufferOverflow with a larger size, at most kMaxQueryTries
// times in all. Returns whether the buffer now holds the answer, and leaves
// in `length` the size that the last query left. Any other answer, an
// overflow without a larger size and a size that cannot be allocated are
// failures; the last leaves the buffer empty (of capacity 0).
template <typename Query>
bool QueryGrowingBuffer(QueryBuffer& buffer, std::uint32_t& length, Query query) {
    for (int attempt = 1; attempt <= kMaxQueryTries; ++attempt) {
        length = buffer.Capacity();
        const std::uint32_t result = query(&length);
        if (result == kResultSuccess) return true;
        if (result != kResultBufferOverflow || length <= buffer.Capacity() || attempt == kMaxQueryTries) {
            return false;
        }
        try {
            buffer.Allocate(length);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return false;
}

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

// A run of a report written as lines: clears `lines`, runs the adapter
// queries of `source` and hands each adapter to `visitor`, which appends
// its lines, all in one update of `lines` (closed also when a failure ends
// the run). A failed adapter query throws before any line is written; no
// adapter at all leaves `lines` empty.
void WriteAdapterLines(AdapterInfoSource& source, LineList& lines, AdapterVisitor& visitor);

}  // namespace varnholt

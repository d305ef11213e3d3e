#include "report/adapter_walk.h"

#include <cstring>
#include <new>
#include <string>

#include "report/value_text.h"
#include "base/exception.h"

namespace varnholt {
namespace {

[[noreturn]] void ThrowQueryFailure(AdapterInfoSource& source, std::uint32_t result,
                                    const std::string& detail = std::string()) {
    throw Exception("The adapter query GetAdaptersInfo failed with error " + std::to_string(result) +
                    ": " + TrimmedErrorText(source.ErrorText(result)) + detail);
}

// Makes room for the size that the adapter query asked for. A size that
// cannot be had ends the report naming the query, not as a bare failure of
// the memory.
void GrowAdapterBuffer(QueryBuffer& buffer, std::uint32_t length) {
    try {
        buffer.Allocate(length);
    } catch (const std::bad_alloc&) {
        throw Exception("The adapter query GetAdaptersInfo asked for " + std::to_string(length) +
                        " bytes, which cannot be allocated");
    }
}

// Asks for one adapter's per-adapter record, growing the buffer as needed.
// Returns whether the buffer now holds the record, and leaves in `length` the
// size that the last query left.
bool QueryPerAdapter(AdapterInfoSource& source, std::uint32_t index, QueryBuffer& buffer,
                     std::uint32_t& length) {
    const bool answered = QueryGrowingBuffer(buffer, length, [&](std::uint32_t* capacity) {
        return source.GetPerAdapterInfo(index, buffer.As<IP_PER_ADAPTER_INFO>(), capacity);
    });
    // A size the memory cannot hold fails this adapter's query only; the
    // next adapter starts again from the first size.
    if (buffer.Capacity() == 0) buffer.Allocate(kInitialBufferSize);
    return answered;
}

}  // namespace

AdapterWalk::AdapterWalk(AdapterInfoSource& source)
    : source_(source), adapterBuffer_(kInitialBufferSize), perAdapterBuffer_(kInitialBufferSize) {}

bool AdapterWalk::QueryAdapters() {
    for (int attempt = 1; attempt <= kMaxQueryTries; ++attempt) {
        std::uint32_t length = adapterBuffer_.Capacity();
        const std::uint32_t result = source_.GetAdaptersInfo(adapterBuffer_.As<IP_ADAPTER_INFO>(), &length);
        if (result == kResultSuccess) return true;
        if (result == kResultNoData) return false;
        if (result != kResultBufferOverflow) ThrowQueryFailure(source_, result);
        if (attempt == kMaxQueryTries) {
            ThrowQueryFailure(source_, result,
                              " (still too small after " + std::to_string(kMaxQueryTries) +
                                  " tries; last asked for " + std::to_string(length) + " bytes)");
        }
        if (length > adapterBuffer_.Capacity()) GrowAdapterBuffer(adapterBuffer_, length);
    }
    return false;
}

void AdapterWalk::VisitAdapters(AdapterVisitor& visitor) {
    for (const IP_ADAPTER_INFO* adapter = adapterBuffer_.As<IP_ADAPTER_INFO>(); adapter != nullptr;
         adapter = adapter->Next) {
        visitor.BeginAdapter(*adapter);
        std::uint32_t perAdapterLength = 0;
        if (QueryPerAdapter(source_, adapter->Index, perAdapterBuffer_, perAdapterLength)) {
            visitor.PerAdapter(*perAdapterBuffer_.As<IP_PER_ADAPTER_INFO>());
        }
        visitor.EndAdapter(*adapter);

        // Nothing of one adapter's per-adapter record is left for the next.
        std::memset(perAdapterBuffer_.Data(), 0,
                    perAdapterLength < perAdapterBuffer_.Capacity() ? perAdapterLength
                                                                     : perAdapterBuffer_.Capacity());
    }
}

void WriteAdapterLines(AdapterInfoSource& source, LineList& lines, AdapterVisitor& visitor) {
    lines.Clear();
    AdapterWalk walk(source);
    if (!walk.QueryAdapters()) return;

    LineListUpdate update(lines);
    walk.VisitAdapters(visitor);
    update.End();
}

}  // namespace varnholt

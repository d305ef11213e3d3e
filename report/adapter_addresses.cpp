/*
 * Asks the source once for the records of both address families and indexes them by interface
 * number for binary search. The index points into the buffer, so a record that Find returns lives
 * no longer than this object.
 */
#include "report/adapter_addresses.h"

#include <algorithm>

#include "report/adapter_walk.h"

namespace varnholt {

AdapterAddresses::AdapterAddresses(AdapterInfoSource& source) : buffer_(kInitialAddressesBufferSize) {
    known_ = Query(source);
    if (!known_) return;
    for (const IP_ADAPTER_ADDRESSES* record = buffer_.As<IP_ADAPTER_ADDRESSES>(); record != nullptr;
         record = record->Next) {
        byIndex_.emplace_back(record->IfIndex, record);
    }
    // Stable, so of records sharing an index the first in the chain is the one found.
    std::stable_sort(byIndex_.begin(), byIndex_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

bool AdapterAddresses::Query(AdapterInfoSource& source) {
    std::uint32_t length = 0;
    return QueryGrowingBuffer(buffer_, length, [&](std::uint32_t* capacity) {
        return source.GetAdaptersAddresses(AF_UNSPEC, kAddressesQueryFlags, buffer_.As<IP_ADAPTER_ADDRESSES>(),
                                           capacity);
    });
}

const IP_ADAPTER_ADDRESSES* AdapterAddresses::Find(std::uint32_t index) const {
    const auto found = std::lower_bound(byIndex_.begin(), byIndex_.end(), index,
                                        [](const auto& entry, std::uint32_t wanted) { return entry.first < wanted; });
    // With 2 and 5 held, asking for 3 lands on 5, hence the equality test.
    return found != byIndex_.end() && found->first == index ? found->second : nullptr;
}

}  // namespace varnholt

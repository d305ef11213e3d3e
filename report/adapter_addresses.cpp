#include "report/adapter_addresses.h"

#include <algorithm>
#include <new>

#include "report/adapter_walk.h"

namespace varnholt {

AdapterAddresses::AdapterAddresses(AdapterInfoSource& source) : buffer_(kInitialAddressesBufferSize) {
    known_ = Query(source);
    if (!known_) return;
    for (const IP_ADAPTER_ADDRESSES* record = buffer_.As<IP_ADAPTER_ADDRESSES>(); record != nullptr;
         record = record->Next) {
        byIndex_.emplace_back(record->IfIndex, record);
    }
    std::stable_sort(byIndex_.begin(), byIndex_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

bool AdapterAddresses::Query(AdapterInfoSource& source) {
    for (int attempt = 1; attempt <= kMaxQueryTries; ++attempt) {
        std::uint32_t length = buffer_.Capacity();
        const std::uint32_t result =
            source.GetAdaptersAddresses(AF_UNSPEC, kAddressesQueryFlags, buffer_.As<IP_ADAPTER_ADDRESSES>(), &length);
        if (result == kResultSuccess) return true;
        if (result != kResultBufferOverflow || length <= buffer_.Capacity() || attempt == kMaxQueryTries) {
            return false;
        }
        try {
            buffer_.Allocate(length);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return false;
}

const IP_ADAPTER_ADDRESSES* AdapterAddresses::Find(std::uint32_t index) const {
    const auto found = std::lower_bound(byIndex_.begin(), byIndex_.end(), index,
                                        [](const auto& entry, std::uint32_t wanted) { return entry.first < wanted; });
    return found != byIndex_.end() && found->first == index ? found->second : nullptr;
}

}  // namespace varnholt

// The IP_ADAPTER_ADDRESSES records of one report, found by interface index:
// what the JSON report adds to each adapter of GetAdaptersInfo (IPv6, MTU,
// link state and speed, DNS suffix). Any failure of their query leaves them
// unknown, never the report failed.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "report/adapter_records.h"
#include "report/adapter_source.h"
#include "report/query_buffer.h"

namespace varnholt {

// Size of the records' buffer at the first query: room for a few adapters
// with several addresses each.
constexpr std::uint32_t kInitialAddressesBufferSize = 16384;

// What the report asks for: every family (an adapter without IPv6 still
// has an MTU and a link state), the gateways, no anycast or multicast
// addresses.
constexpr std::uint32_t kAddressesQueryFlags =
    GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST;

class AdapterAddresses {
public:
    // Asks `source` for the records, growing the buffer while it answers
    // that it is too small, at most kMaxQueryTries times. Any other answer,
    // and a size that cannot be allocated, leaves every record unknown.
    explicit AdapterAddresses(AdapterInfoSource& source);

    // Whether the query succeeded.
    bool Known() const { return known_; }

    // The record whose IfIndex is `index` (the first such in the chain), or
    // null when the query failed or listed no such adapter.
    const IP_ADAPTER_ADDRESSES* Find(std::uint32_t index) const;

private:
    bool Query(AdapterInfoSource& source);

    QueryBuffer buffer_;
    bool known_ = false;
    // (IfIndex, record), sorted by index; of equal indexes, chain order.
    std::vector<std::pair<std::uint32_t, const IP_ADAPTER_ADDRESSES*>> byIndex_;
};

}  // namespace varnholt

// The interface indexes of the kernel's links, as a set to look up.
#pragma once

#include <cstdint>
#include <vector>

#include "sources/linux/kernel/netlink.h"

namespace varnholt {

// Sorts the indexes only at the first lookup: most machines have few
// per-index state files, and a report of many links should not pay for
// sorting them when no file asks.
class LinkIndexes {
public:
    explicit LinkIndexes(const std::vector<KernelLink>& links) : links_(links) {}
    bool Contains(std::uint32_t index);

private:
    const std::vector<KernelLink>& links_;
    std::vector<std::uint32_t> sorted_;
};

}  // namespace varnholt

/*
 * Answers whether a link index is known by binary search in a sorted copy, built at the first
 * question asked once links exist.
 */
#include "sources/linux/kernel/link_indexes.h"

#include <algorithm>

namespace varnholt {

bool LinkIndexes::Contains(std::uint32_t index) {
    if (sorted_.empty() && !links_.empty()) {
        sorted_.reserve(links_.size());
        for (const KernelLink& link : links_) sorted_.push_back(link.index);
        std::sort(sorted_.begin(), sorted_.end());
    }
    return std::binary_search(sorted_.begin(), sorted_.end(), index);
}

}  // namespace varnholt

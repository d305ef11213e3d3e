// Asking the kernel for the pages of memory that is about to be written, in
// one call instead of one page fault for each page. A fault costs far more
// than its share of one call, above all in a virtual machine; a thousand
// adapters' lists and records take hundreds of pages.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace varnholt {

// Asks for the whole pages within the `size` bytes at `start`. Where the
// kernel does not know the request (before Linux 5.14) nothing happens and
// the pages come one by one on their first writes.
void PrepareForWriting(void* start, std::size_t size);

// The reserved room of a list that grows while a dump is read, prepared
// ahead of its appends: each time the appends reach the prepared part's
// end, as much again is prepared as was before, so a short list costs one
// call for a page and a long one a few calls in all. The pages stay
// prepared when the list is emptied and filled again.
template <typename Item>
class RoomAhead {
public:
    // Call before each append to `items`.
    void BeforeAppend(std::vector<Item>& items) {
        if (items.size() < preparedEnd_) return;
        const std::size_t room = items.capacity() - items.size();
        const std::size_t count = std::min(room, std::max(preparedEnd_, kFirstCount));
        PrepareForWriting(items.data() + items.size(), count * sizeof(Item));
        preparedEnd_ = items.size() + count;
    }

private:
    static constexpr std::size_t kFirstCount = std::max<std::size_t>(1, 4096 / sizeof(Item));
    std::size_t preparedEnd_ = 0;
};

}  // namespace varnholt

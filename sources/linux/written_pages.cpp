/*
 * Asks Linux to make the whole pages of a range present and writable ahead of use, where the
 * headers offer that request.
 */
#include "sources/linux/written_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace varnholt {

void PrepareForWriting(void* start, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    // Only whole pages inside the range: with 4096-byte pages, start 5000 and size 10000 give 8192
    // to 12288.
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1), end = (begin + size) & ~(page - 1);
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)size;
#endif
}

}  // namespace varnholt

// A heap buffer that receives the records of one query, aligned for them and
// grown on request. Owned by one run of the report and released with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace varnholt {

class QueryBuffer {
public:
    // The most that a query may ask for: far more than the records of any
    // machine's adapters need (under 1 KiB each with their address chains),
    // and far less than what a 32-bit process can spare.
    static constexpr std::uint32_t kMaxCapacity = 64u << 20;

    explicit QueryBuffer(std::uint32_t capacity) { Allocate(capacity); }

    std::uint32_t Capacity() const { return capacity_; }
    void* Data() const { return storage_.get(); }
    template <typename Record>
    Record* As() const { return static_cast<Record*>(Data()); }

    // Replaces the contents by `capacity` uninitialised bytes. Throws
    // std::bad_alloc when they cannot be had or are more than kMaxCapacity,
    // the old contents then gone.
    void Allocate(std::uint32_t capacity) {
        storage_.reset();
        capacity_ = 0;
        if (capacity > kMaxCapacity) throw std::bad_alloc();
        // Rounded up in 64 bits: near 4 GiB the 32-bit sum would wrap.
        const std::uint64_t blocks = (std::uint64_t{capacity} + sizeof(Block) - 1) / sizeof(Block);
        if (blocks > SIZE_MAX / sizeof(Block)) throw std::bad_alloc();
        storage_.reset(new Block[static_cast<std::size_t>(blocks)]);
        capacity_ = capacity;
    }

private:
    using Block = std::max_align_t;
    std::unique_ptr<Block[]> storage_;
    std::uint32_t capacity_ = 0;
};

}  // namespace varnholt

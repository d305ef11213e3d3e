// Receiving the answers to one netlink dump request, whatever the size of
// the messages the kernel sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sources/linux/netlink_dump.h"

namespace varnholt {

// Reads the datagrams of one dump from a netlink socket into one buffer and
// hands each message to the visitor where it lies, without copying it. The
// buffer holds one batch of the kernel's dump, one receive call each. A
// datagram that is larger (a link with hundreds of alternative names, a
// route with very many next hops) cannot be read again once cut: the dump
// then ends as kTruncated with the buffer grown to fit it, to be asked again.
class DumpReceiver {
public:
    // The kernel fills dump batches up to the size its reader asks for, at
    // most about 32 KiB: one receive reads one batch.
    static constexpr std::size_t kInitialCapacity = 32 * 1024;

    explicit DumpReceiver(std::size_t capacity = kInitialCapacity);

    // Reads the answers to the dump request with sequence number `sequence`
    // from `fd` until the kernel's end of the dump, handing each message but
    // the end to `visit` (messages of other sequence numbers are skipped).
    // At a cut datagram it stops, leaving the rest of the dump unread.
    // Unless the dump is complete, `reason` says what went wrong. What
    // `visit` throws is thrown from here; the dump is then left unread.
    DumpEnd Receive(int fd, std::uint32_t sequence, const MessageVisitor& visit, std::string& reason);

    std::size_t Capacity() const { return capacity_; }

private:
    // Makes room for a datagram of `size` bytes. False when it cannot be had.
    bool Reserve(std::size_t size);

    std::unique_ptr<std::uint32_t[]> buffer_;  // 4-byte aligned, as netlink aligns messages
    std::size_t capacity_ = 0;
};

}  // namespace varnholt

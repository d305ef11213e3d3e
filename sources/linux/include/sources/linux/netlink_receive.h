// Receiving the answers to one netlink dump request, whatever the size of
// the messages the kernel sends.
#pragma once

#include <linux/netlink.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sources/linux/netlink.h"

namespace varnholt {

// Calls `found(header)` for each whole message of the `length` bytes at
// `data` (4-byte aligned, as netlink aligns messages) while it returns true;
// stops at the first message that does not fit.
template <typename Found>
void ForEachMessage(const void* data, std::size_t length, Found found) {
    const auto* at = static_cast<const unsigned char*>(data);
    while (length >= sizeof(nlmsghdr)) {
        const auto* header = reinterpret_cast<const nlmsghdr*>(at);
        if (header->nlmsg_len < sizeof(nlmsghdr) || header->nlmsg_len > length) return;
        if (!found(*header)) return;
        const std::size_t step = std::min<std::size_t>(NLMSG_ALIGN(header->nlmsg_len), length);
        at += step;
        length -= step;
    }
}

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

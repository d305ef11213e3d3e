// Receiving the answers to one netlink dump request, whatever the size of
// the messages the kernel sends.
#pragma once

#include <linux/netlink.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sources/linux/kernel/netlink_dump.h"

namespace varnholt {

// Which datagrams and messages answer one dump request. Any process may
// send to a netlink socket's port, so the answers are told apart as
// iproute2 tells them: by the sender's port (the kernel's is 0) and, in the
// messages, by the request's sequence number and the asking socket's port.
struct DumpAnswers {
    std::uint32_t sequence = 0;
    std::uint32_t ownPort = 0;     // the asking socket's port id
    std::uint32_t senderPort = 0;  // the kernel's; a test's stand-in has one of its own
};

// Whether a datagram whose source address recvmsg gave as `source` and
// `length` was sent from the answering port.
bool FromAnsweringPort(const sockaddr_nl& source, socklen_t length, const DumpAnswers& answers);

// Whether a message answers the request: its sequence number, and its port
// either the asking socket's or none (0).
bool AnswersRequest(const nlmsghdr& header, const DumpAnswers& answers);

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

    // Reads the `answers` to a dump request from `fd` until the end of the
    // dump, handing each message but the end to `visit`. Datagrams from
    // other ports and messages that answer another request are skipped,
    // whatever their size. At a cut datagram it stops, leaving the rest of
    // the dump unread. Unless the dump is complete, `reason` says what went
    // wrong. What `visit` throws is thrown from here; the dump is then left
    // unread.
    DumpEnd Receive(int fd, const DumpAnswers& answers, const MessageVisitor& visit, std::string& reason);

    std::size_t Capacity() const { return capacity_; }

private:
    // Makes room for a datagram of `size` bytes. False when it cannot be had.
    bool Reserve(std::size_t size);

    std::unique_ptr<std::uint32_t[]> buffer_;  // 4-byte aligned, as netlink aligns messages
    std::size_t capacity_ = 0;
};

}  // namespace varnholt

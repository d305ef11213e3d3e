#include "netlink_receive.h"

#include <linux/netlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "netlink_walk.h"

namespace varnholt {
namespace {

// Receives one datagram into `buffer` and its source address into `source`
// (`length` bytes of it). Returns the datagram's whole size, which is more
// than `capacity` when it was cut; -1 with errno set on failure.
ssize_t ReceiveInto(int fd, void* buffer, std::size_t capacity, sockaddr_nl& source, socklen_t& length) {
    for (;;) {
        iovec part{buffer, capacity};
        msghdr message{};
        source = sockaddr_nl{};
        message.msg_name = &source;
        message.msg_namelen = sizeof source;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        // MSG_TRUNC: the result is the datagram's own size, even when cut.
        const ssize_t size = ::recvmsg(fd, &message, MSG_TRUNC);
        if (size < 0 && errno == EINTR) continue;
        length = message.msg_namelen;
        return size;
    }
}

// How a dump ended, from its closing message. NLMSG_DONE and NLMSG_ERROR
// both carry an error number first: 0 for the normal end, a negative errno
// when the kernel could not give the dump.
DumpEnd EndOf(const nlmsghdr& header, bool interrupted, std::string& reason) {
    int error = 0;
    if (header.nlmsg_len >= NLMSG_LENGTH(sizeof error)) std::memcpy(&error, NLMSG_DATA(&header), sizeof error);
    // A table that does not exist (the main routing table of a namespace
    // without routes) has nothing to list.
    if (error < 0 && error != -ENOENT) {
        reason = std::strerror(-error);
        return DumpEnd::kFailed;
    }
    if (interrupted) {
        reason = "Dump inconsistency detected, interrupted";
        return DumpEnd::kInterrupted;
    }
    return DumpEnd::kComplete;
}

}  // namespace

bool FromAnsweringPort(const sockaddr_nl& source, socklen_t length, const DumpAnswers& answers) {
    return length == sizeof source && source.nl_family == AF_NETLINK && source.nl_pid == answers.senderPort;
}

bool AnswersRequest(const nlmsghdr& header, const DumpAnswers& answers) {
    return header.nlmsg_seq == answers.sequence && (header.nlmsg_pid == 0 || header.nlmsg_pid == answers.ownPort);
}

DumpReceiver::DumpReceiver(std::size_t capacity) {
    if (!Reserve(capacity)) throw std::bad_alloc();
}

bool DumpReceiver::Reserve(std::size_t size) {
    if (size <= capacity_ && buffer_) return true;
    const std::size_t words = (size + 3) / 4;
    buffer_.reset();
    capacity_ = 0;
    buffer_.reset(new (std::nothrow) std::uint32_t[words]);
    if (!buffer_) return false;
    capacity_ = words * 4;
    return true;
}

DumpEnd DumpReceiver::Receive(int fd, const DumpAnswers& answers, const MessageVisitor& visit, std::string& reason) {
    bool interrupted = false;
    for (;;) {
        sockaddr_nl source;
        socklen_t sourceLength = 0;
        const ssize_t size = ReceiveInto(fd, buffer_.get(), capacity_, source, sourceLength);
        if (size < 0) {
            reason = std::strerror(errno);
            return DumpEnd::kFailed;
        }
        // Before its size counts: another process's datagram neither grows
        // the buffer nor cuts the dump.
        if (!FromAnsweringPort(source, sourceLength, answers)) continue;
        const auto received = static_cast<std::size_t>(size);
        if (received > capacity_) {
            if (!Reserve(received)) {
                reason = "a message of " + std::to_string(received) + " bytes does not fit in memory";
                return DumpEnd::kFailed;
            }
            reason = "a batch of " + std::to_string(received) + " bytes was larger than the receive buffer";
            return DumpEnd::kTruncated;
        }
        bool ended = false;
        DumpEnd end = DumpEnd::kComplete;
        ForEachMessage(buffer_.get(), received, [&](const nlmsghdr& header) {
            if (!AnswersRequest(header, answers)) return true;
            if ((header.nlmsg_flags & NLM_F_DUMP_INTR) != 0) interrupted = true;
            if (header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR) {
                ended = true;
                end = EndOf(header, interrupted, reason);
                return false;
            }
            if (header.nlmsg_type != NLMSG_NOOP && header.nlmsg_type != NLMSG_OVERRUN) visit(header);
            return true;
        });
        if (ended) return end;
    }
}

}  // namespace varnholt

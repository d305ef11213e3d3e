/*
 * Sends dump requests to the kernel over a netlink socket and passes the answers on. Open has to
 * succeed before Dump, since it makes the descriptor and learns the port id that answers are
 * matched by. Dump numbers and sends the request, then the receiver hands each message to the
 * visitor. After a cut batch the socket is replaced.
 */
#include "netlink_socket.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifndef SOL_NETLINK
#define SOL_NETLINK 270
#endif

namespace varnholt {

NetlinkSocket::~NetlinkSocket() {
    if (fd_ >= 0) ::close(fd_);
}

bool NetlinkSocket::Open(std::string& failure) {
    fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, protocol_);
    if (fd_ < 0) {
        failure = std::string("cannot open a netlink socket to the kernel: ") + std::strerror(errno);
        return false;
    }
    const int on = 1;
    // Lets the kernel filter the route dump; harmless where unsupported.
    ::setsockopt(fd_, SOL_NETLINK, NETLINK_GET_STRICT_CHK, &on, sizeof on);
    // Bound to port 0, the socket gets a free port id; the answers carry it.
    sockaddr_nl own{};
    own.nl_family = AF_NETLINK;
    socklen_t length = sizeof own;
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&own), &length) != 0) {
        // The error text is taken before close, which may change errno.
        failure = std::string("cannot bind a netlink socket to a port: ") + std::strerror(errno);
        ::close(fd_);
        // Keeps the destructor from closing a number that may by then belong to another
        // descriptor.
        fd_ = -1;
        return false;
    }
    port_ = own.nl_pid;
    return true;
}

DumpEnd NetlinkSocket::Dump(const DumpRequest& request, const MessageVisitor& visit, std::string& reason) {
    // A new number for each request lets AnswersRequest skip late messages of an earlier one.
    const std::uint32_t sequence = ++sequence_;
    if (!Send(request, sequence)) {
        reason = std::strerror(errno);
        return DumpEnd::kFailed;
    }
    const DumpEnd end = receiver_.Receive(fd_, DumpAnswers{sequence, port_, 0}, visit, reason);
    // The rest of a cut dump is still on its way: a new socket leaves it
    // behind.
    if (end == DumpEnd::kTruncated) {
        ::close(fd_);
        fd_ = -1;
        std::string failure;
        // When this succeeds the result stays kTruncated and the receiver keeps its grown buffer,
        // so DumpTable can ask again.
        if (!Open(failure)) {
            reason = failure;
            return DumpEnd::kFailed;
        }
    }
    return end;
}

// The request: header, the fixed part, IFLA_EXT_MASK when asked for.
bool NetlinkSocket::Send(const DumpRequest& request, std::uint32_t sequence) {
    constexpr std::size_t kMaxFixedPart = 64;
    if (request.size > kMaxFixedPart) {
        errno = EINVAL;
        return false;
    }
    // Room for the largest request, 16 + 64 + 4 + 4 = 88 bytes or 22 words, zeroed so that padding
    // goes out as zeros.
    std::uint32_t words[(NLMSG_HDRLEN + kMaxFixedPart + NLA_HDRLEN + sizeof(std::uint32_t)) / 4] = {};
    auto* bytes = reinterpret_cast<unsigned char*>(words);
    std::size_t length = NLMSG_LENGTH(request.size);
    std::memcpy(bytes + NLMSG_HDRLEN, request.header, request.size);
    if (request.extMask != 0) {
        // An attribute has to start on a 4-byte boundary. With a 16-byte ifinfomsg the length is
        // 32 here and 40 after the mask.
        length = NLMSG_ALIGN(length);
        const nlattr attribute{static_cast<std::uint16_t>(NLA_HDRLEN + sizeof request.extMask), IFLA_EXT_MASK};
        std::memcpy(bytes + length, &attribute, sizeof attribute);
        std::memcpy(bytes + length + NLA_HDRLEN, &request.extMask, sizeof request.extMask);
        length += NLA_HDRLEN + sizeof request.extMask;
    }
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(length);
    header.nlmsg_type = static_cast<std::uint16_t>(request.type);
    header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    header.nlmsg_seq = sequence;
    std::memcpy(bytes, &header, sizeof header);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    for (;;) {
        const ssize_t sent = ::sendto(fd_, bytes, length, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
        if (sent == static_cast<ssize_t>(length)) return true;
        if (sent < 0 && errno == EINTR) continue;
        // A short send sets no errno, yet Dump takes its reason from there.
        if (sent >= 0) errno = EMSGSIZE;
        return false;
    }
}

}  // namespace varnholt

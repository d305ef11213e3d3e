// A netlink socket that sends dump requests to the kernel and reads their
// answers: rtnetlink's, and those of the other netlink protocols the source
// asks (socket diagnostics, generic netlink).
#pragma once

#include <linux/netlink.h>

#include <cstdint>
#include <string>

#include "sources/linux/kernel/netlink_dump.h"
#include "netlink_receive.h"

namespace varnholt {

class NetlinkSocket {
public:
    // `protocol`: NETLINK_ROUTE, NETLINK_SOCK_DIAG, NETLINK_GENERIC.
    explicit NetlinkSocket(int protocol = NETLINK_ROUTE) : protocol_(protocol) {}
    ~NetlinkSocket();
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;

    // Opens the socket and binds it to a port the kernel chooses; false
    // with `failure` set when it cannot be had.
    bool Open(std::string& failure);

    // The socket's port id, to which the kernel addresses its answers.
    std::uint32_t Port() const { return port_; }

    // Sends `request` and hands each answer to `visit` (a DumpChannel). A
    // cut dump leaves the socket replaced by a new one, since the kernel
    // takes no new dump on a socket whose dump is unfinished.
    DumpEnd Dump(const DumpRequest& request, const MessageVisitor& visit, std::string& reason);

private:
    bool Send(const DumpRequest& request, std::uint32_t sequence);

    int protocol_;
    int fd_ = -1;
    std::uint32_t port_ = 0;
    std::uint32_t sequence_ = 0;
    DumpReceiver receiver_;
};

}  // namespace varnholt

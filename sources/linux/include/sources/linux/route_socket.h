// An rtnetlink socket that sends dump requests to the kernel and reads their
// answers.
#pragma once

#include <cstdint>
#include <string>

#include "sources/linux/netlink_dump.h"
#include "sources/linux/netlink_receive.h"

namespace varnholt {

class RouteSocket {
public:
    RouteSocket() = default;
    ~RouteSocket();
    RouteSocket(const RouteSocket&) = delete;
    RouteSocket& operator=(const RouteSocket&) = delete;

    // Opens the socket; false with `failure` set when it cannot be had.
    bool Open(std::string& failure);

    // Sends `request` and hands each answer to `visit` (a DumpChannel). A
    // cut dump leaves the socket replaced by a new one, since the kernel
    // takes no new dump on a socket whose dump is unfinished.
    DumpEnd Dump(const DumpRequest& request, const MessageVisitor& visit, std::string& reason);

private:
    bool Send(const DumpRequest& request, std::uint32_t sequence);

    int fd_ = -1;
    std::uint32_t sequence_ = 0;
    DumpReceiver receiver_;
};

}  // namespace varnholt

// The DHCP clients that keep no file that says they run: ConnMan and busybox
// udhcpc. Whether they run is asked of what no other user of the machine
// can fake and what costs nothing per process: the system bus (who owns
// ConnMan's bus name) and the kernel's socket diagnostics (who holds a
// socket that listens for DHCP replies on a link), both of this network
// namespace. No process is looked for in proc.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "sources/linux/bus/system_bus.h"
#include "sources/linux/dhcp/lease_candidates.h"
#include "sources/linux/kernel/netlink.h"
#include "sources/linux/kernel/socket_diag.h"
#include "sources/linux/system/files.h"

namespace varnholt {

// Whether a link may still be served by a client known only by what runs
// (ConnMan, udhcpc): no client has marked it, and none of its addresses has
// a limited lifetime, as those that DHCP clients add have. Only then are
// the bus and the kernel asked.
bool AnyLinkInQuestion(const std::vector<KernelLink>& links, const std::vector<KernelAddress>& addresses,
                       const LeaseCandidates& candidates);

// What runs, asked once, at the first question, and only where the client
// can run at all: ConnMan keeps its state in var/lib/connman, which it
// makes when it first starts, and udhcpc configures nothing without its
// script, which busybox looks for at one of two places.
class DhcpClientProcesses {
public:
    using SocketSource = std::function<std::optional<std::vector<DhcpClientSocket>>()>;

    // `sockets`: the kernel's (DhcpClientSockets) unless a test gives its own.
    DhcpClientProcesses(const RootFiles& files, SystemBus& bus, SocketSource sockets = DhcpClientSockets)
        : files_(files), bus_(bus), sockets_(std::move(sockets)) {}

    // Whether net.connman, ConnMan's bus name, is owned by root.
    bool ConnmanRuns();
    // The links on which a socket of root's listens for DHCP replies (see
    // DhcpClientSockets), in index order; none where no udhcpc script is
    // on the system.
    const std::vector<std::uint32_t>& RootDhcpSocketLinks();

private:
    const RootFiles& files_;
    SystemBus& bus_;
    SocketSource sockets_;
    std::optional<bool> connman_;
    std::optional<std::vector<std::uint32_t>> socketLinks_;
};

}  // namespace varnholt

// The kernel's socket diagnostics (NETLINK_SOCK_DIAG): which sockets of
// this network namespace listen for DHCP replies, on which link, and whose
// they are. A socket's owner is the kernel's record of who made it, which
// no process can change, and the dump costs by sockets, not by processes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace varnholt {

struct DhcpClientSocket {
    std::uint32_t index = 0;  // the link it is bound to
    std::uint32_t uid = 0;    // its owner
};

// The sockets of this thread's network namespace that a DHCPv4 client
// listens on: a packet socket of IPv4 frames (ETH_P_IP) bound to a link, as
// busybox udhcpc and ISC dhclient hold while they ask for a lease, and a
// UDP socket on port 68 (bootpc) bound to a link's device, as udhcpc holds
// while it renews. Nothing when the kernel cannot tell (no socket
// diagnostics for packet sockets, or the dump fails).
std::optional<std::vector<DhcpClientSocket>> DhcpClientSockets();

}  // namespace varnholt

/*
 * Lists the sockets that look like DHCP clients, with the link and user id of each, by asking the
 * kernel's socket diagnostics. Two dumps run one after the other over one netlink socket: packet
 * sockets for IPv4 frames, then IPv4 UDP sockets on the client port. Both append to the same list,
 * so a link can appear more than once. If either dump fails there is no result at all, which keeps
 * failure apart from an empty list.
 */
#include "sources/linux/kernel/socket_diag.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/packet_diag.h>
#include <linux/sock_diag.h>
#include <net/ethernet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "netlink_socket.h"
#include "netlink_walk.h"

namespace varnholt {
namespace {

constexpr std::uint16_t kBootpClientPort = 68;

// Dumps the sockets that `request` (of `size` bytes) asks for and hands each
// answer to `found`; false when the dump fails or is cut.
bool DumpSockets(NetlinkSocket& diag, const void* request, std::size_t size, const MessageVisitor& found) {
    std::string reason;
    const DumpEnd end = diag.Dump({SOCK_DIAG_BY_FAMILY, request, size, 0}, found, reason);
    // An interrupted dump still counts, though sockets that changed meanwhile may be missing or
    // repeated. On false, `found` may already have seen some answers.
    return end == DumpEnd::kComplete || end == DumpEnd::kInterrupted;
}

// The payload of the attribute `type` of a diagnostics message whose fixed
// part is `fixed` bytes, where it holds at least `size` bytes, or null.
const unsigned char* AttributeOf(const nlmsghdr& header, std::size_t fixed, unsigned type, std::size_t size) {
    // For a 16-byte packet_diag_msg this is 16 + 16 = 32. A shorter message returns null, so the
    // subtraction below cannot wrap.
    const std::size_t start = NLMSG_LENGTH(NLMSG_ALIGN(fixed));
    if (header.nlmsg_len < start) return nullptr;
    const unsigned char* found = nullptr;
    ForEachAttribute(reinterpret_cast<const unsigned char*>(&header) + start, header.nlmsg_len - start,
                     [&](const Attribute& attribute) {
                         // The walk cannot be stopped early, so the null check is what makes the
                         // first match win.
                         if (found == nullptr && attribute.type == type && attribute.length >= size) {
                             found = attribute.data;
                         }
                     });
    // Points into the message itself, so the value must be copied out before the visit ends.
    return found;
}

template <typename Value>
Value ValueAt(const unsigned char* data) {
    Value value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

bool PacketSockets(NetlinkSocket& diag, std::vector<DhcpClientSocket>& sockets) {
    packet_diag_req request{};
    request.sdiag_family = AF_PACKET;
    // This flag brings the uid attribute as well as the info.
    request.pdiag_show = PACKET_SHOW_INFO;
    return DumpSockets(diag, &request, sizeof request, [&](const nlmsghdr& header) {
        if (header.nlmsg_len < NLMSG_LENGTH(sizeof(packet_diag_msg))) return;
        const auto* message = static_cast<const packet_diag_msg*>(NLMSG_DATA(&header));
        if (message->pdiag_num != ETH_P_IP) return;  // the kernel gives it in host byte order
        const auto* info = AttributeOf(header, sizeof(packet_diag_msg), PACKET_DIAG_INFO, sizeof(packet_diag_info));
        const auto* uid = AttributeOf(header, sizeof(packet_diag_msg), PACKET_DIAG_UID, sizeof(std::uint32_t));
        if (info == nullptr || uid == nullptr) return;
        const auto bound = ValueAt<packet_diag_info>(info);
        if (bound.pdi_index == 0) return;  // not bound to one link
        sockets.push_back({bound.pdi_index, ValueAt<std::uint32_t>(uid)});
    });
}

bool UdpSockets(NetlinkSocket& diag, std::vector<DhcpClientSocket>& sockets) {
    inet_diag_req_v2 request{};
    request.sdiag_family = AF_INET;
    request.sdiag_protocol = IPPROTO_UDP;
    // Every state bit is set, so unconnected UDP sockets are included.
    request.idiag_states = ~0u;
    return DumpSockets(diag, &request, sizeof request, [&](const nlmsghdr& header) {
        if (header.nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return;
        const auto* message = static_cast<const inet_diag_msg*>(NLMSG_DATA(&header));
        // Unlike pdiag_num above, this port is in network byte order.
        if (message->id.idiag_sport != htons(kBootpClientPort) || message->id.idiag_if == 0) return;
        sockets.push_back({message->id.idiag_if, message->idiag_uid});
    });
}

}  // namespace

std::optional<std::vector<DhcpClientSocket>> DhcpClientSockets() {
    NetlinkSocket diag(NETLINK_SOCK_DIAG);
    std::string failure;
    if (!diag.Open(failure)) return std::nullopt;
    std::vector<DhcpClientSocket> sockets;
    if (!PacketSockets(diag, sockets) || !UdpSockets(diag, sockets)) return std::nullopt;
    return sockets;
}

}  // namespace varnholt

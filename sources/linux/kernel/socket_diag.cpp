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
#include <functional>

namespace varnholt {
namespace {

constexpr std::uint16_t kBootpClientPort = 68;

// A NETLINK_SOCK_DIAG socket, closed when it goes.
class DiagSocket {
public:
    DiagSocket() : fd_(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {}
    ~DiagSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    DiagSocket(const DiagSocket&) = delete;
    DiagSocket& operator=(const DiagSocket&) = delete;

    // Sends the dump request `body` (of `size` bytes) and hands each answer
    // to `found`; false when the dump fails or does not end.
    bool Dump(const void* body, std::size_t size, std::uint32_t sequence,
              const std::function<void(const nlmsghdr&)>& found) const {
        if (fd_ < 0) return false;
        struct {
            nlmsghdr header;
            unsigned char body[128];
        } request{};
        if (size > sizeof request.body) return false;
        request.header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(size));
        request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.header.nlmsg_seq = sequence;
        std::memcpy(request.body, body, size);
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(fd_, &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
                     sizeof kernel) < 0) {
            return false;
        }
        return Receive(sequence, found);
    }

private:
    bool Receive(std::uint32_t sequence, const std::function<void(const nlmsghdr&)>& found) const {
        alignas(nlmsghdr) static thread_local unsigned char buffer[32 * 1024];
        for (;;) {
            sockaddr_nl from{};
            socklen_t fromLength = sizeof from;
            const ssize_t got =
                ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            if (from.nl_pid != 0) continue;  // only the kernel answers
            auto length = static_cast<std::size_t>(got);
            for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, length);
                 header = NLMSG_NEXT(header, length)) {
                if (header->nlmsg_seq != sequence) continue;
                if (header->nlmsg_type == NLMSG_DONE) return true;
                if (header->nlmsg_type == NLMSG_ERROR) return false;
                found(*header);
            }
        }
    }

    int fd_;
};

// The attribute `type` of a diagnostics message whose fixed part is
// `fixed` bytes, or null.
const nlattr* Attribute(const nlmsghdr& header, std::size_t fixed, std::uint16_t type, std::size_t size) {
    const std::size_t start = NLMSG_LENGTH(NLMSG_ALIGN(fixed));
    if (header.nlmsg_len < start) return nullptr;
    const auto* at = reinterpret_cast<const unsigned char*>(&header) + start;
    std::size_t left = header.nlmsg_len - start;
    while (left >= NLA_HDRLEN) {
        const auto* attribute = reinterpret_cast<const nlattr*>(at);
        if (attribute->nla_len < NLA_HDRLEN || attribute->nla_len > left) return nullptr;
        if ((attribute->nla_type & NLA_TYPE_MASK) == type && attribute->nla_len >= NLA_HDRLEN + size) {
            return attribute;
        }
        const std::size_t step = NLA_ALIGN(attribute->nla_len);
        if (step >= left) break;
        at += step;
        left -= step;
    }
    return nullptr;
}

template <typename Value>
Value AttributeValue(const nlattr& attribute) {
    Value value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&attribute) + NLA_HDRLEN, sizeof value);
    return value;
}

bool PacketSockets(const DiagSocket& diag, std::vector<DhcpClientSocket>& sockets) {
    packet_diag_req request{};
    request.sdiag_family = AF_PACKET;
    request.pdiag_show = PACKET_SHOW_INFO;
    return diag.Dump(&request, sizeof request, 1, [&](const nlmsghdr& header) {
        if (header.nlmsg_len < NLMSG_LENGTH(sizeof(packet_diag_msg))) return;
        const auto* message = static_cast<const packet_diag_msg*>(NLMSG_DATA(&header));
        if (message->pdiag_num != ETH_P_IP) return;  // the kernel gives it in host byte order
        const nlattr* info = Attribute(header, sizeof(packet_diag_msg), PACKET_DIAG_INFO, sizeof(packet_diag_info));
        const nlattr* uid = Attribute(header, sizeof(packet_diag_msg), PACKET_DIAG_UID, sizeof(std::uint32_t));
        if (info == nullptr || uid == nullptr) return;
        const auto bound = AttributeValue<packet_diag_info>(*info);
        if (bound.pdi_index == 0) return;  // not bound to one link
        sockets.push_back({bound.pdi_index, AttributeValue<std::uint32_t>(*uid)});
    });
}

bool UdpSockets(const DiagSocket& diag, std::vector<DhcpClientSocket>& sockets) {
    inet_diag_req_v2 request{};
    request.sdiag_family = AF_INET;
    request.sdiag_protocol = IPPROTO_UDP;
    request.idiag_states = ~0u;
    return diag.Dump(&request, sizeof request, 2, [&](const nlmsghdr& header) {
        if (header.nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return;
        const auto* message = static_cast<const inet_diag_msg*>(NLMSG_DATA(&header));
        if (message->id.idiag_sport != htons(kBootpClientPort) || message->id.idiag_if == 0) return;
        sockets.push_back({message->id.idiag_if, message->idiag_uid});
    });
}

}  // namespace

std::optional<std::vector<DhcpClientSocket>> DhcpClientSockets() {
    const DiagSocket diag;
    std::vector<DhcpClientSocket> sockets;
    if (!PacketSockets(diag, sockets) || !UdpSockets(diag, sockets)) return std::nullopt;
    return sockets;
}

}  // namespace varnholt

// The kernel's socket diagnostics as the report reads them: sockets made
// here, on loopback, are found with their link and owner; those that do
// not listen for DHCP replies on one link are not. Packet sockets and port
// 68 need root.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "sources/linux/kernel/socket_diag.h"

namespace varnholt {
namespace {

bool Has(const std::vector<DhcpClientSocket>& sockets, std::uint32_t index, std::uint32_t uid) {
    return std::any_of(sockets.begin(), sockets.end(),
                       [&](const DhcpClientSocket& s) { return s.index == index && s.uid == uid; });
}

// A packet socket of `protocol` bound to link `index` (0: none).
int PacketSocket(std::uint16_t protocol, unsigned index) {
    const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(protocol));
    if (fd < 0 || index == 0) return fd;
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(protocol);
    address.sll_ifindex = static_cast<int>(index);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return fd;
}

TEST(SocketDiag, FindsTheSocketsADhcpClientListensOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "packet sockets need root";
    const unsigned lo = ::if_nametoindex("lo");
    ASSERT_NE(lo, 0u);
    const auto before = DhcpClientSockets();
    ASSERT_TRUE(before) << "no socket diagnostics for packet sockets in this kernel";
    if (Has(*before, lo, 0)) GTEST_SKIP() << "something here listens for DHCP on lo already";

    const int ip = PacketSocket(ETH_P_IP, lo);
    ASSERT_GE(ip, 0);
    const auto found = DhcpClientSockets();
    ASSERT_TRUE(found);
    EXPECT_TRUE(Has(*found, lo, 0)) << "root's packet socket of IPv4 frames bound to lo";
    ::close(ip);
    EXPECT_FALSE(Has(DhcpClientSockets().value(), lo, 0)) << "closed";

    // Of all frames, or bound to no link: no DHCP client's.
    const int all = PacketSocket(ETH_P_ALL, lo), unbound = PacketSocket(ETH_P_IP, 0);
    EXPECT_FALSE(Has(DhcpClientSockets().value(), lo, 0));
    ::close(all);
    ::close(unbound);

    // UDP on port 68, bound to lo's device (as udhcpc renews).
    const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(udp, 0);
    const int yes = 1;
    ::setsockopt(udp, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ASSERT_EQ(::setsockopt(udp, SOL_SOCKET, SO_BINDTODEVICE, "lo", 3), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(68);
    if (::bind(udp, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(udp);
        GTEST_SKIP() << "port 68 is taken here: " << std::strerror(errno);
    }
    EXPECT_TRUE(Has(DhcpClientSockets().value(), lo, 0)) << "root's UDP socket on port 68 bound to lo";
    ::close(udp);
}

}  // namespace
}  // namespace varnholt

// The kernel's view of the network, read over rtnetlink: the links, their
// IPv4 addresses and the IPv4 routes of the main table; apart from them,
// for the JSON report only, the IPv6 addresses and default routes. One dump
// per object type, whatever the number of links.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sources/linux/kernel/netlink_dump.h"

namespace varnholt {

// Kept small, its name within it: 36 bytes. A dump of a thousand links
// fills a thousand of them, nine pages, and each new page costs a page fault.
struct KernelLink {
    // The longest name Linux gives a link (IFNAMSIZ less its NUL).
    static constexpr std::size_t kMaxNameLength = 15;

    std::uint32_t index = 0;
    std::uint32_t kind = 0;                 // in KernelState::kinds: "veth", "bridge", ... (0: none, as for most hardware)
    std::uint16_t arpType = 0;              // ARPHRD_*
    std::uint8_t addressLength = 0;         // the link-layer address's real length (up to 255), possibly more than 8
    bool hasDevice = false;                 // the kernel names a parent device (Linux 5.16 on)
    std::array<std::uint8_t, 8> address{};  // its first bytes

    std::string_view Name() const { return {name_.data(), nameLength_}; }
    // Keeps the first kMaxNameLength bytes of `name` (text without its NUL).
    void SetName(std::string_view name);

private:
    std::array<char, kMaxNameLength> name_{};
    std::uint8_t nameLength_ = 0;
};
static_assert(sizeof(KernelLink) == 36);

// Kept small as well: 24 bytes.
struct KernelAddress {
    // A lifetime that never runs out (the kernel's INFINITY_LIFE_TIME).
    static constexpr std::uint32_t kForever = 0xFFFFFFFFu;

    std::uint32_t index = 0;
    std::uint32_t address = 0;      // network byte order: IFA_LOCAL, else IFA_ADDRESS
    std::uint8_t prefixLength = 0;  // 0 to 32
    bool finiteLifetime = false;    // a lease-bound address, as DHCP clients add them
    std::uint32_t peer = 0;         // IFA_ADDRESS: the peer on point-to-point links, else `address`
    // The seconds left of its valid and preferred lifetimes when the dump
    // was read (IFA_CACHEINFO), or kForever. They run on the kernel's clock,
    // which no step of the wall clock moves.
    std::uint32_t validSeconds = kForever;
    std::uint32_t preferredSeconds = kForever;
};
static_assert(sizeof(KernelAddress) == 24);

// One next hop of a default route (0.0.0.0/0) of the main table.
struct KernelGateway {
    std::uint32_t index = 0;
    std::uint32_t gateway = 0;  // network byte order
    std::uint32_t metric = 0;
};

// What the link dump tells of a link beyond KernelLink, which only the JSON
// report shows: kept in a list of its own, 12 bytes a link, so that the
// links the text report walks stay as small as they are.
struct KernelLinkState {
    std::uint32_t index = 0;
    std::uint32_t mtu = 0;       // IFLA_MTU; 0 where the kernel gives none
    std::uint8_t operState = 0;  // IFLA_OPERSTATE: IF_OPER_UNKNOWN (0) to IF_OPER_UP (6)
    bool up = false;             // IFF_UP: set up by the administrator
};
static_assert(sizeof(KernelLinkState) == 12);

// An IPv6 address of a link, as RTM_GETADDR for AF_INET6 gives it.
struct KernelAddress6 {
    // The lifetime of an address that never expires.
    static constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

    std::uint32_t index = 0;
    std::array<std::uint8_t, 16> address{};  // IFA_LOCAL, else IFA_ADDRESS
    std::uint8_t prefixLength = 0;           // 0 to 128
    std::uint8_t scope = 0;                  // RT_SCOPE_UNIVERSE, _SITE, _LINK, _HOST
    std::uint32_t flags = 0;                 // IFA_F_*: IFA_FLAGS where given, else ifa_flags
    // Seconds left (IFA_CACHEINFO), kInfinite for none.
    std::uint32_t preferredLifetime = kInfinite;
    std::uint32_t validLifetime = kInfinite;
};

// One next hop of an IPv6 default route (::/0) of the main table.
struct KernelGateway6 {
    std::uint32_t index = 0;
    std::array<std::uint8_t, 16> gateway{};
    std::uint32_t metric = 0;
};

// A link's speed as its driver tells it (ethtool's netlink family).
struct KernelLinkSpeed {
    static constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;  // SPEED_UNKNOWN
    std::uint32_t index = 0;
    std::uint32_t megabits = kUnknown;
};

// The IPv6 dumps, read only when the JSON report asks, and the links'
// speeds in one dump beside them.
struct KernelIpv6State {
    std::vector<KernelAddress6> addresses;  // kernel order
    std::vector<KernelGateway6> gateways;   // kernel order
    // Every link whose driver knows a speed; read only where `speedsRead`
    // (elsewhere each link's sysfs file is read instead).
    std::vector<KernelLinkSpeed> speeds;
    bool speedsRead = false;
};

struct KernelState {
    std::vector<KernelLink> links;          // loopback left out
    std::vector<KernelLinkState> linkStates;  // the same links, the same order
    std::vector<std::string> kinds{""};     // the links' kinds, each once
    std::vector<KernelAddress> addresses;   // kernel order
    std::vector<KernelGateway> gateways;    // kernel order
    std::vector<std::uint32_t> dhcpRouteLinks;  // links with a route that a DHCP client added

    // The position of `kind` in `kinds`, added there if new.
    std::uint32_t KindNumber(std::string_view kind);
    const std::string& KindOf(const KernelLink& link) const { return kinds[link.kind]; }
};

// Fills `state` from the kernel. On failure returns false and says in
// `failure` what could not be read and why. A dump that the kernel
// interrupts because its tables changed meanwhile is asked again after a
// short, growing pause; when that does not help within a fraction of a
// second, the last interrupted dump's messages stand, as `ip` prints them.
bool ReadKernelState(KernelState& state, std::string& failure);

using KernelStateReader = std::function<bool(KernelState&, std::string&)>;

// ReadKernelState over `channel`, waiting through `pause`: lets tests stand
// in for the kernel.
bool ReadKernelStateOver(const DumpChannel& channel, const RetryPause& pause, KernelState& state,
                         std::string& failure);

// The IPv6 addresses and the main table's IPv6 default routes, with the
// same retry policy as ReadKernelState. On failure returns false and says
// in `failure` what could not be read and why.
bool ReadKernelIpv6(KernelIpv6State& state, std::string& failure);

using KernelIpv6Reader = std::function<bool(KernelIpv6State&, std::string&)>;

// ReadKernelIpv6 over `channel`, waiting through `pause`.
bool ReadKernelIpv6Over(const DumpChannel& channel, const RetryPause& pause, KernelIpv6State& state,
                        std::string& failure);

// The link dump alone, each message handed to `visit` as ReadKernelState
// hands them to its parsers. What `visit` throws is thrown from here, the
// socket closed; lets tests see that it reaches the caller.
bool VisitLinkDump(const MessageVisitor& visit, std::string& failure);

// Parses a run of rtnetlink messages (links, addresses, routes and nexthop
// objects in any order, as the dumps deliver them) into `state` with the
// parsers that ReadKernelState uses, without a socket. Lets tests and fuzz
// targets hand the parsers messages of their own.
void ParseKernelMessages(std::span<const std::uint8_t> messages, KernelState& state);

// The same for the IPv6 parsers: addresses and routes of AF_INET6.
void ParseKernelIpv6Messages(std::span<const std::uint8_t> messages, KernelIpv6State& state);

}  // namespace varnholt

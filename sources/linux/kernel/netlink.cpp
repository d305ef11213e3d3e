#include "sources/linux/kernel/netlink.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/nexthop.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "ethtool_speeds.h"
#include "kernel_messages.h"
#include "netlink_walk.h"
#include "netlink_socket.h"

namespace varnholt {
namespace {

// Links and addresses that the state has room for before its lists grow.
constexpr std::size_t kReservedEntries = 4096;

// The parsers read message headers in place, which needs the 4-byte
// alignment of the receive buffer: a copy of `messages` so aligned. The word
// count is rounded up without the overflow of (size + 3) / 4, and the copy
// is bounded by the copy's own size, so no length can exceed it.
std::vector<std::uint32_t> AlignedCopy(std::span<const std::uint8_t> messages) {
    const std::size_t words = messages.size() / 4 + (messages.size() % 4 != 0 ? 1 : 0);
    std::vector<std::uint32_t> aligned(words);
    const std::size_t bytes = std::min(messages.size(), words * sizeof(std::uint32_t));
    if (bytes != 0) std::memcpy(aligned.data(), messages.data(), bytes);
    return aligned;
}

// Dumps every nexthop object into `nexthops`; `what` names the dump in a
// failure. Asked only when a route names its next hops by object alone.
bool DumpNexthopObjects(const DumpChannel& channel, RetryBudget& retry, const char* what, NexthopObjects& nexthops,
                        std::string& failure) {
    nhmsg request{};
    request.nh_family = AF_UNSPEC;  // groups have no family of their own
    const TableDump dump{{RTM_GETNEXTHOP, &request, sizeof request, 0}, what, [&] { nexthops.clear(); },
                         [&](const nlmsghdr& header) { ParseNexthop(header, nexthops); }};
    return DumpTable(channel, retry, dump, failure);
}

}  // namespace

void KernelLink::SetName(std::string_view name) {
    name = name.substr(0, kMaxNameLength);
    std::copy(name.begin(), name.end(), name_.begin());
    nameLength_ = static_cast<std::uint8_t>(name.size());
}

std::uint32_t KernelState::KindNumber(std::string_view kind) {
    // Few kinds, and links of one kind mostly come together: the last one
    // first, then the rest.
    if (!kinds.empty() && kind == kinds.back()) return static_cast<std::uint32_t>(kinds.size() - 1);
    const auto found = std::find(kinds.begin(), kinds.end(), kind);
    if (found != kinds.end()) return static_cast<std::uint32_t>(found - kinds.begin());
    kinds.emplace_back(kind);
    return static_cast<std::uint32_t>(kinds.size() - 1);
}

bool ReadKernelStateOver(const DumpChannel& channel, const RetryPause& pause, KernelState& state,
                         std::string& failure) {
    state = KernelState{};
    // Room for thousands of links and addresses from the start: memory that
    // is reserved but not written costs no page, and the lists are never
    // copied to larger ones while a dump is read.
    state.links.reserve(kReservedEntries);
    state.linkStates.reserve(kReservedEntries);
    state.addresses.reserve(kReservedEntries);
    DumpTarget target{state, {}, {}};
    RetryBudget retry(pause);

    ifinfomsg linkRequest{};
    linkRequest.ifi_family = AF_UNSPEC;
    // Statistics are most of the kernel's work for a link dump and are not
    // needed; kernels that do not know the flag ignore it.
    const TableDump links{{RTM_GETLINK, &linkRequest, sizeof linkRequest, RTEXT_FILTER_SKIP_STATS},
                          "the network links",
                          [&] {
                              state.links.clear();
                              state.linkStates.clear();
                          },
                          [&](const nlmsghdr& header) { ParseLink(header, target); }};
    if (!DumpTable(channel, retry, links, failure)) return false;

    ifaddrmsg addressRequest{};
    addressRequest.ifa_family = AF_INET;
    const TableDump addresses{{RTM_GETADDR, &addressRequest, sizeof addressRequest, 0},
                              "the IPv4 addresses",
                              [&] { state.addresses.clear(); },
                              [&](const nlmsghdr& header) { ParseAddress(header, target); }};
    if (!DumpTable(channel, retry, addresses, failure)) return false;

    // With strict checking the kernel sends the main table only; without it
    // (older kernels) the other tables are left out here.
    rtmsg routeRequest{};
    routeRequest.rtm_family = AF_INET;
    routeRequest.rtm_table = RT_TABLE_MAIN;
    const TableDump routes{{RTM_GETROUTE, &routeRequest, sizeof routeRequest, 0},
                           "the IPv4 routes",
                           [&] {
                               state.gateways.clear();
                               state.dhcpRouteLinks.clear();
                               target.nexthopRoutes.clear();
                           },
                           [&](const nlmsghdr& header) { ParseRoute(header, target); }};
    if (!DumpTable(channel, retry, routes, failure)) return false;

    // Nexthop objects only when a route needs them.
    if (target.nexthopRoutes.empty()) return true;
    if (!DumpNexthopObjects(channel, retry, "the IPv4 next hops", target.nexthops, failure)) return false;
    ResolveNexthopRoutes(target);
    return true;
}

bool ReadKernelIpv6Over(const DumpChannel& channel, const RetryPause& pause, KernelIpv6State& state,
                        std::string& failure) {
    state = KernelIpv6State{};
    Ipv6DumpTarget target{state, {}, {}};
    RetryBudget retry(pause);
    ifaddrmsg addressRequest{};
    addressRequest.ifa_family = AF_INET6;
    const TableDump addresses{{RTM_GETADDR, &addressRequest, sizeof addressRequest, 0},
                              "the IPv6 addresses",
                              [&] { state.addresses.clear(); },
                              [&](const nlmsghdr& header) { ParseAddress6(header, target); }};
    if (!DumpTable(channel, retry, addresses, failure)) return false;

    // The main table only, as for IPv4: the kernel's local table holds a
    // route for every address.
    rtmsg routeRequest{};
    routeRequest.rtm_family = AF_INET6;
    routeRequest.rtm_table = RT_TABLE_MAIN;
    const TableDump routes{{RTM_GETROUTE, &routeRequest, sizeof routeRequest, 0},
                           "the IPv6 routes",
                           [&] {
                               state.gateways.clear();
                               target.nexthopRoutes.clear();
                           },
                           [&](const nlmsghdr& header) { ParseRoute6(header, target); }};
    if (!DumpTable(channel, retry, routes, failure)) return false;

    // Nexthop objects only when a route needs them.
    if (target.nexthopRoutes.empty()) return true;
    if (!DumpNexthopObjects(channel, retry, "the IPv6 next hops", target.nexthops, failure)) return false;
    ResolveNexthop6Routes(target);
    return true;
}

namespace {

// Opens a socket and hands `read` a channel over it and a real pause.
template <typename Read>
bool OverRouteSocket(std::string& failure, Read read) {
    NetlinkSocket socket;
    if (!socket.Open(failure)) return false;
    const DumpChannel channel = [&](const DumpRequest& request, const MessageVisitor& visit, std::string& reason) {
        return socket.Dump(request, visit, reason);
    };
    return read(channel, [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); });
}

}  // namespace

bool ReadKernelState(KernelState& state, std::string& failure) {
    return OverRouteSocket(failure, [&](const DumpChannel& channel, const RetryPause& pause) {
        return ReadKernelStateOver(channel, pause, state, failure);
    });
}

bool ReadKernelIpv6(KernelIpv6State& state, std::string& failure) {
    const bool read = OverRouteSocket(failure, [&](const DumpChannel& channel, const RetryPause& pause) {
        return ReadKernelIpv6Over(channel, pause, state, failure);
    });
    // Speeds that cannot be read this way are read from sysfs instead.
    std::string unused;
    if (read) state.speedsRead = ReadEthtoolSpeeds(state.speeds, unused);
    return read;
}

bool VisitLinkDump(const MessageVisitor& visit, std::string& failure) {
    NetlinkSocket socket;
    if (!socket.Open(failure)) return false;
    ifinfomsg request{};
    request.ifi_family = AF_UNSPEC;
    std::string reason;
    const DumpEnd end = socket.Dump({RTM_GETLINK, &request, sizeof request, RTEXT_FILTER_SKIP_STATS}, visit, reason);
    if (end == DumpEnd::kFailed || end == DumpEnd::kTruncated) {
        failure = "cannot read the network links from the kernel (netlink): " + reason;
        return false;
    }
    return true;
}

void ParseKernelMessages(std::span<const std::uint8_t> messages, KernelState& state) {
    const std::vector<std::uint32_t> aligned = AlignedCopy(messages);
    DumpTarget target{state, {}, {}};
    ForEachMessage(aligned.data(), messages.size(), [&](const nlmsghdr& header) {
        ParseLink(header, target);
        ParseAddress(header, target);
        ParseRoute(header, target);
        ParseNexthop(header, target.nexthops);
        return true;
    });
    ResolveNexthopRoutes(target);
}

void ParseKernelIpv6Messages(std::span<const std::uint8_t> messages, KernelIpv6State& state) {
    const std::vector<std::uint32_t> aligned = AlignedCopy(messages);
    Ipv6DumpTarget target{state, {}, {}};
    ForEachMessage(aligned.data(), messages.size(), [&](const nlmsghdr& header) {
        ParseAddress6(header, target);
        ParseRoute6(header, target);
        ParseNexthop(header, target.nexthops);
        return true;
    });
    ResolveNexthop6Routes(target);
}

}  // namespace varnholt

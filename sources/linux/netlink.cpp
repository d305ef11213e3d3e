// The dumps are parsed here rather than through libnl-route's object caches:
// those decode every attribute of every link (statistics, per-family data,
// link-type details), which for a thousand links takes longer than `ip`
// needs for its whole run. libnl's socket and message handling is kept.
#include "sources/linux/netlink.h"

#include <linux/if_link.h>
#include <linux/nexthop.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netlink/attr.h>
#include <netlink/errno.h>
#include <netlink/msg.h>
#include <netlink/netlink.h>
#include <netlink/socket.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_map>

#ifndef SOL_NETLINK
#define SOL_NETLINK 270
#endif

namespace varnholt {
namespace {

// The valid lifetime of an address that never expires (struct ifa_cacheinfo).
constexpr std::uint32_t kInfiniteLifetime = 0xFFFFFFFFu;

// Large enough for a full dump message batch, so one receive call reads
// one batch without peeking at its size first.
constexpr std::size_t kReceiveBufferSize = 32 * 1024;
// A dump that the kernel interrupts because its tables changed meanwhile
// (links coming and going) is asked again after a pause, twice as long each
// time, so that a burst of changes can pass. The pauses of one read stay
// within a budget; once it is spent, the messages of the last interrupted
// dump stand, as `ip` prints them.
constexpr std::chrono::milliseconds kFirstRetryPause{2};
constexpr std::chrono::milliseconds kRetryPauseBudget{200};

// libnl's error numbers name the system error they come from; the system's
// text reads better to a user ("Permission denied" rather than "No Access").
std::string ErrorReason(int nlError) {
    switch (nlError < 0 ? -nlError : nlError) {
    case NLE_NOACCESS: return std::strerror(EACCES);
    case NLE_PERM: return std::strerror(EPERM);
    case NLE_NOMEM: return std::strerror(ENOMEM);
    case NLE_BAD_SOCK: return std::strerror(EBADF);
    case NLE_AF_NOSUPPORT: return std::strerror(EAFNOSUPPORT);
    case NLE_PROTO_MISMATCH: return std::strerror(EPROTONOSUPPORT);
    case NLE_INTR: return std::strerror(EINTR);
    case NLE_AGAIN: return std::strerror(EAGAIN);
    case NLE_BUSY: return std::strerror(EBUSY);
    case NLE_OPNOTSUPP: return std::strerror(EOPNOTSUPP);
    case NLE_INVAL: return std::strerror(EINVAL);
    default: return nl_geterror(nlError);
    }
}

using SocketPtr = std::unique_ptr<nl_sock, void (*)(nl_sock*)>;

// A route that names its next hops by nexthop object id only, as the kernel
// reports them when net.ipv4.nexthop_compat_mode is off.
struct NexthopRoute {
    std::uint32_t id = 0;
    std::uint32_t metric = 0;
    bool isDefault = false;
    bool byDhcp = false;
};

// A nexthop object: one next hop, or a group of other objects.
struct NexthopObject {
    std::uint32_t outputIndex = 0;
    std::uint32_t gateway = 0;
    bool hasGateway = false;
    std::vector<std::uint32_t> group;
};

// What the dumps fill: the state, and what the route dump left to resolve.
struct DumpTarget {
    KernelState& state;
    std::vector<NexthopRoute> nexthopRoutes;
    std::unordered_map<std::uint32_t, NexthopObject> nexthops;
};

// Parses one message of a dump, skipping what it does not need.
using MessageParser = MessageVisitor;

struct DumpContext {
    const MessageParser& parse;
    std::exception_ptr thrown;
};

int OnValidMessage(nl_msg* message, void* argument) {
    auto* context = static_cast<DumpContext*>(argument);
    // libnl is C code, which an exception (std::bad_alloc from a parser) must
    // not unwind: the dump stops here and Dump throws it once libnl returns.
    try {
        context->parse(*nlmsg_hdr(message));
    } catch (...) {
        context->thrown = std::current_exception();
        return NL_STOP;
    }
    return NL_OK;
}

// Sends one dump request and parses every answer. Returns a libnl error,
// or throws what `parse` threw.
int Dump(nl_sock* socket, const DumpRequest& request, const MessageParser& parse) {
    DumpContext context{parse, nullptr};
    int error = nl_socket_modify_cb(socket, NL_CB_VALID, NL_CB_CUSTOM, OnValidMessage, &context);
    if (error < 0) return error;
    std::unique_ptr<nl_msg, void (*)(nl_msg*)> message(nlmsg_alloc_simple(request.type, NLM_F_DUMP), nlmsg_free);
    if (!message) return -NLE_NOMEM;
    error = nlmsg_append(message.get(), const_cast<void*>(request.header), request.size, NLMSG_ALIGNTO);
    if (error >= 0 && request.extMask != 0) error = nla_put_u32(message.get(), IFLA_EXT_MASK, request.extMask);
    if (error >= 0) error = nl_send_auto(socket, message.get());
    if (error < 0) return error;
    error = nl_recvmsgs_default(socket);
    if (context.thrown) std::rethrow_exception(context.thrown);
    return error < 0 ? error : 0;
}

// The kernel's side of a DumpChannel: the dump over `socket`. libnl hands
// on every message of an interrupted dump and says so at the end.
DumpEnd SocketDump(nl_sock* socket, const DumpRequest& request, const MessageParser& parse, std::string& reason) {
    const int error = Dump(socket, request, parse);
    if (error == 0) return DumpEnd::kComplete;
    reason = ErrorReason(error);
    return error == -NLE_DUMP_INTR ? DumpEnd::kInterrupted : DumpEnd::kFailed;
}

// An attribute's payload as a string, when it holds a NUL-terminated one.
std::string StringAttribute(const nlattr* attribute) {
    const auto* text = static_cast<const char*>(nla_data(attribute));
    const int length = nla_len(attribute);
    if (length <= 0) return {};
    const void* nul = std::memchr(text, '\0', static_cast<std::size_t>(length));
    return std::string(text, nul ? static_cast<const char*>(nul) - text : length);
}

bool U32Attribute(const nlattr* attribute, std::uint32_t& value) {
    if (nla_len(attribute) < static_cast<int>(sizeof value)) return false;
    std::memcpy(&value, nla_data(attribute), sizeof value);
    return true;
}

void ParseLink(const nlmsghdr& header, DumpTarget& target) {
    if (header.nlmsg_type != RTM_NEWLINK || !nlmsg_valid_hdr(&header, sizeof(ifinfomsg))) return;
    const auto* info = static_cast<const ifinfomsg*>(nlmsg_data(&header));
    if (info->ifi_type == ARPHRD_LOOPBACK || (info->ifi_flags & IFF_LOOPBACK) != 0) return;
    KernelLink link;
    link.index = static_cast<std::uint32_t>(info->ifi_index);
    link.arpType = info->ifi_type;
    nlattr* attribute;
    int remaining;
    nlmsg_for_each_attr(attribute, &header, sizeof(ifinfomsg), remaining) {
        switch (nla_type(attribute)) {
        case IFLA_IFNAME:
            link.name = StringAttribute(attribute);
            break;
        case IFLA_ADDRESS: {
            const int length = nla_len(attribute);
            if (length <= 0) break;
            link.addressLength = static_cast<std::uint32_t>(length);
            std::memcpy(link.address.data(), nla_data(attribute),
                        std::min<std::size_t>(static_cast<std::size_t>(length), link.address.size()));
            break;
        }
        case IFLA_PARENT_DEV_NAME:
            link.hasDevice = true;
            break;
        case IFLA_LINKINFO: {
            nlattr* inner;
            int innerRemaining;
            nla_for_each_nested(inner, attribute, innerRemaining) {
                if (nla_type(inner) == IFLA_INFO_KIND) link.kind = StringAttribute(inner);
            }
            break;
        }
        default:
            break;
        }
    }
    target.state.links.push_back(std::move(link));
}

void ParseAddress(const nlmsghdr& header, DumpTarget& target) {
    if (header.nlmsg_type != RTM_NEWADDR || !nlmsg_valid_hdr(&header, sizeof(ifaddrmsg))) return;
    const auto* info = static_cast<const ifaddrmsg*>(nlmsg_data(&header));
    if (info->ifa_family != AF_INET) return;
    KernelAddress address;
    address.index = info->ifa_index;
    address.prefixLength = std::min<unsigned>(info->ifa_prefixlen, 32);
    bool haveLocal = false, haveAddress = false;
    std::uint32_t local = 0, peer = 0;
    nlattr* attribute;
    int remaining;
    nlmsg_for_each_attr(attribute, &header, sizeof(ifaddrmsg), remaining) {
        switch (nla_type(attribute)) {
        case IFA_LOCAL:
            haveLocal = U32Attribute(attribute, local);
            break;
        case IFA_ADDRESS:
            haveAddress = U32Attribute(attribute, peer);
            break;
        case IFA_CACHEINFO:
            if (nla_len(attribute) >= static_cast<int>(sizeof(ifa_cacheinfo))) {
                ifa_cacheinfo cache;
                std::memcpy(&cache, nla_data(attribute), sizeof cache);
                address.finiteLifetime = cache.ifa_valid != kInfiniteLifetime;
            }
            break;
        default:
            break;
        }
    }
    // IFA_LOCAL is the interface's own address; IFA_ADDRESS is the peer's on
    // point-to-point links and the same address elsewhere.
    if (!haveLocal && !haveAddress) return;
    address.address = haveLocal ? local : peer;
    target.state.addresses.push_back(address);
}

void ParseRoute(const nlmsghdr& header, DumpTarget& target) {
    if (header.nlmsg_type != RTM_NEWROUTE || !nlmsg_valid_hdr(&header, sizeof(rtmsg))) return;
    const auto* info = static_cast<const rtmsg*>(nlmsg_data(&header));
    if (info->rtm_family != AF_INET) return;
    std::uint32_t table = info->rtm_table, outputIndex = 0, gateway = 0, metric = 0, nexthopId = 0;
    bool haveGateway = false;
    const nlattr* multipath = nullptr;
    nlattr* attribute;
    int remaining;
    nlmsg_for_each_attr(attribute, &header, sizeof(rtmsg), remaining) {
        switch (nla_type(attribute)) {
        case RTA_TABLE: U32Attribute(attribute, table); break;
        case RTA_OIF: U32Attribute(attribute, outputIndex); break;
        case RTA_GATEWAY: haveGateway = U32Attribute(attribute, gateway); break;
        case RTA_PRIORITY: U32Attribute(attribute, metric); break;
        case RTA_MULTIPATH: multipath = attribute; break;
        case RTA_NH_ID: U32Attribute(attribute, nexthopId); break;
        default: break;
        }
    }
    if (table != RT_TABLE_MAIN) return;

    const bool isDefault = info->rtm_dst_len == 0 && info->rtm_type == RTN_UNICAST;
    const bool byDhcp = info->rtm_protocol == RTPROT_DHCP;
    if (nexthopId != 0 && outputIndex == 0 && multipath == nullptr) {
        if (isDefault || byDhcp) target.nexthopRoutes.push_back(NexthopRoute{nexthopId, metric, isDefault, byDhcp});
        return;
    }
    KernelState& state = target.state;
    auto nextHop = [&](std::uint32_t index, bool hasGateway, std::uint32_t address) {
        if (index == 0) return;
        if (byDhcp) state.dhcpRouteLinks.push_back(index);
        if (isDefault && hasGateway) state.gateways.push_back(KernelGateway{index, address, metric});
    };
    if (multipath == nullptr) {
        nextHop(outputIndex, haveGateway, gateway);
        return;
    }
    // RTA_MULTIPATH: a run of rtnexthop records, each followed by its own
    // attributes (RTA_GATEWAY among them).
    const auto* bytes = static_cast<const unsigned char*>(nla_data(multipath));
    std::size_t left = static_cast<std::size_t>(std::max(nla_len(multipath), 0));
    while (left >= sizeof(rtnexthop)) {
        rtnexthop hop;
        std::memcpy(&hop, bytes, sizeof hop);
        if (hop.rtnh_len < sizeof(rtnexthop) || hop.rtnh_len > left) break;
        bool hopHasGateway = false;
        std::uint32_t hopGateway = 0;
        const auto* hopAttributes = reinterpret_cast<const nlattr*>(bytes + RTNH_ALIGN(sizeof(rtnexthop)));
        const int hopAttributesLength = static_cast<int>(hop.rtnh_len) - static_cast<int>(RTNH_ALIGN(sizeof(rtnexthop)));
        const nlattr* hopAttribute;
        int hopRemaining;
        nla_for_each_attr(hopAttribute, const_cast<nlattr*>(hopAttributes), hopAttributesLength, hopRemaining) {
            if (nla_type(hopAttribute) == RTA_GATEWAY) hopHasGateway = U32Attribute(hopAttribute, hopGateway);
        }
        nextHop(static_cast<std::uint32_t>(hop.rtnh_ifindex), hopHasGateway, hopGateway);
        const std::size_t step = std::min<std::size_t>(RTNH_ALIGN(hop.rtnh_len), left);
        bytes += step;
        left -= step;
    }
}

void ParseNexthop(const nlmsghdr& header, DumpTarget& target) {
    if (header.nlmsg_type != RTM_NEWNEXTHOP || !nlmsg_valid_hdr(&header, sizeof(nhmsg))) return;
    const auto* info = static_cast<const nhmsg*>(nlmsg_data(&header));
    std::uint32_t id = 0;
    NexthopObject object;
    nlattr* attribute;
    int remaining;
    nlmsg_for_each_attr(attribute, &header, sizeof(nhmsg), remaining) {
        switch (nla_type(attribute)) {
        case NHA_ID: U32Attribute(attribute, id); break;
        case NHA_OIF: U32Attribute(attribute, object.outputIndex); break;
        case NHA_GATEWAY:
            if (info->nh_family == AF_INET) object.hasGateway = U32Attribute(attribute, object.gateway);
            break;
        case NHA_GROUP: {
            const int count = nla_len(attribute) / static_cast<int>(sizeof(nexthop_grp));
            const auto* members = static_cast<const unsigned char*>(nla_data(attribute));
            for (int i = 0; i < count; ++i) {
                nexthop_grp member;
                std::memcpy(&member, members + i * sizeof member, sizeof member);
                object.group.push_back(member.id);
            }
            break;
        }
        default: break;
        }
    }
    if (id != 0) target.nexthops[id] = std::move(object);
}

// Turns the routes that name nexthop objects into gateways and DHCP links.
void ResolveNexthopRoutes(DumpTarget& target) {
    for (const NexthopRoute& route : target.nexthopRoutes) {
        const auto found = target.nexthops.find(route.id);
        if (found == target.nexthops.end()) continue;
        // A group lists single next hops (groups do not nest).
        std::vector<const NexthopObject*> hops;
        if (found->second.group.empty()) hops.push_back(&found->second);
        for (std::uint32_t member : found->second.group) {
            if (auto hop = target.nexthops.find(member); hop != target.nexthops.end()) hops.push_back(&hop->second);
        }
        for (const NexthopObject* hop : hops) {
            if (hop->outputIndex == 0) continue;
            if (route.byDhcp) target.state.dhcpRouteLinks.push_back(hop->outputIndex);
            if (route.isDefault && hop->hasGateway) {
                target.state.gateways.push_back(KernelGateway{hop->outputIndex, hop->gateway, route.metric});
            }
        }
    }
}

// The pauses before dumps are asked again, for one read of all dumps.
class RetryBudget {
public:
    explicit RetryBudget(const RetryPause& pause) : pause_(pause) {}

    // Pauses and returns true when another try fits in the budget.
    bool PauseBeforeRetry() {
        if (spent_ + next_ > kRetryPauseBudget) return false;
        pause_(next_);
        spent_ += next_;
        next_ *= 2;
        return true;
    }

private:
    const RetryPause& pause_;
    std::chrono::milliseconds next_ = kFirstRetryPause;
    std::chrono::milliseconds spent_{0};
};

// One dump of one table, what it is called in a failure, and how to clear
// what an interrupted try left behind.
struct TableDump {
    DumpRequest request;
    const char* what;
    std::function<void()> clear;
    MessageParser parse;
};

// Dumps one table, again while the kernel interrupts the dump and the budget
// lasts. False, with `failure` set, when the dump fails.
bool DumpTable(const DumpChannel& channel, RetryBudget& retry, const TableDump& table, std::string& failure) {
    for (;;) {
        std::string reason;
        const DumpEnd end = channel(table.request, table.parse, reason);
        if (end == DumpEnd::kComplete) return true;
        if (end == DumpEnd::kInterrupted) {
            if (!retry.PauseBeforeRetry()) return true;
            table.clear();
            continue;
        }
        failure = std::string("cannot read ") + table.what + " from the kernel (netlink): " + reason;
        return false;
    }
}

// A connected rtnetlink socket, or none with `failure` set.
SocketPtr OpenSocket(std::string& failure) {
    SocketPtr socket(nl_socket_alloc(), nl_socket_free);
    if (!socket) {
        failure = "cannot read the network configuration from the kernel (netlink): " + ErrorReason(NLE_NOMEM);
        return socket;
    }
    if (int error = nl_connect(socket.get(), NETLINK_ROUTE); error < 0) {
        failure = "cannot open a netlink socket to the kernel: " + ErrorReason(error);
        socket.reset();
        return socket;
    }
    nl_socket_set_msg_buf_size(socket.get(), kReceiveBufferSize);
    const int on = 1;
    // Lets the kernel filter the route dump; harmless where unsupported.
    setsockopt(nl_socket_get_fd(socket.get()), SOL_NETLINK, NETLINK_GET_STRICT_CHK, &on, sizeof on);
    return socket;
}

}  // namespace

bool ReadKernelStateOver(const DumpChannel& channel, const RetryPause& pause, KernelState& state,
                         std::string& failure) {
    state = KernelState{};
    DumpTarget target{state, {}, {}};
    RetryBudget retry(pause);

    ifinfomsg linkRequest{};
    linkRequest.ifi_family = AF_UNSPEC;
    // Statistics are most of the kernel's work for a link dump and are not
    // needed; kernels that do not know the flag ignore it.
    const TableDump links{{RTM_GETLINK, &linkRequest, sizeof linkRequest, RTEXT_FILTER_SKIP_STATS},
                          "the network links",
                          [&] { state.links.clear(); },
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
    nhmsg nexthopRequest{};
    nexthopRequest.nh_family = AF_UNSPEC;  // groups have no family of their own
    const TableDump nexthops{{RTM_GETNEXTHOP, &nexthopRequest, sizeof nexthopRequest, 0},
                             "the IPv4 next hops",
                             [&] { target.nexthops.clear(); },
                             [&](const nlmsghdr& header) { ParseNexthop(header, target); }};
    if (!DumpTable(channel, retry, nexthops, failure)) return false;
    ResolveNexthopRoutes(target);
    return true;
}

bool ReadKernelState(KernelState& state, std::string& failure) {
    const SocketPtr socket = OpenSocket(failure);
    if (!socket) return false;
    const DumpChannel channel = [&](const DumpRequest& request, const MessageVisitor& visit, std::string& reason) {
        return SocketDump(socket.get(), request, visit, reason);
    };
    return ReadKernelStateOver(channel, [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
                               state, failure);
}

bool VisitLinkDump(const MessageVisitor& visit, std::string& failure) {
    const SocketPtr socket = OpenSocket(failure);
    if (!socket) return false;
    ifinfomsg request{};
    request.ifi_family = AF_UNSPEC;
    if (int error = Dump(socket.get(), {RTM_GETLINK, &request, sizeof request, RTEXT_FILTER_SKIP_STATS}, visit)) {
        failure = "cannot read the network links from the kernel (netlink): " + ErrorReason(error);
        return false;
    }
    return true;
}

void ParseKernelMessages(std::span<const std::uint8_t> messages, KernelState& state) {
    // The parsers read headers and attributes in place, which needs the
    // 4-byte alignment of libnl's receive buffer.
    std::vector<std::uint32_t> aligned((messages.size() + 3) / 4);
    if (!messages.empty()) std::memcpy(aligned.data(), messages.data(), messages.size());
    DumpTarget target{state, {}, {}};
    auto* header = reinterpret_cast<nlmsghdr*>(aligned.data());
    int remaining = static_cast<int>(std::min<std::size_t>(messages.size(), INT_MAX));
    for (; nlmsg_ok(header, remaining); header = nlmsg_next(header, &remaining)) {
        ParseLink(*header, target);
        ParseAddress(*header, target);
        ParseRoute(*header, target);
        ParseNexthop(*header, target);
    }
    ResolveNexthopRoutes(target);
}

}  // namespace varnholt

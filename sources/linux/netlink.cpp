// The dumps are read over a plain rtnetlink socket and parsed in the
// receive buffer, message by message, taking only the attributes the report
// shows: a general netlink library would copy every message, and its route
// object caches decode every attribute of every link.
#include "sources/linux/netlink.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/nexthop.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <thread>
#include <unordered_map>

#include "sources/linux/netlink_receive.h"

#ifndef SOL_NETLINK
#define SOL_NETLINK 270
#endif

namespace varnholt {
namespace {

// The valid lifetime of an address that never expires (struct ifa_cacheinfo).
constexpr std::uint32_t kInfiniteLifetime = 0xFFFFFFFFu;

// A dump that the kernel interrupts because its tables changed meanwhile
// (links coming and going) is asked again after a pause, twice as long each
// time, so that a burst of changes can pass. The pauses of one read stay
// within a budget; once it is spent, the messages of the last interrupted
// dump stand, as `ip` prints them.
constexpr std::chrono::milliseconds kFirstRetryPause{2};
constexpr std::chrono::milliseconds kRetryPauseBudget{200};

// How often a dump is asked again because a batch did not fit the receive
// buffer, which then grows to fit it.
constexpr int kMaxTruncatedTries = 4;

// Links and addresses that the state has room for before its lists grow.
constexpr std::size_t kReservedEntries = 4096;

// One attribute's type (without the nesting and byte-order flags) and payload.
struct Attribute {
    unsigned type = 0;
    const unsigned char* data = nullptr;
    std::size_t length = 0;
};

// Calls `found(attribute)` for each whole attribute of the `length` bytes at
// `data`; stops at the first one that does not fit.
template <typename Found>
void ForEachAttribute(const void* data, std::size_t length, Found found) {
    const auto* at = static_cast<const unsigned char*>(data);
    while (length >= sizeof(nlattr)) {
        nlattr header;
        std::memcpy(&header, at, sizeof header);
        if (header.nla_len < NLA_HDRLEN || header.nla_len > length) return;
        found(Attribute{static_cast<unsigned>(header.nla_type & NLA_TYPE_MASK), at + NLA_HDRLEN,
                        header.nla_len - std::size_t{NLA_HDRLEN}});
        const std::size_t step = std::min<std::size_t>(NLA_ALIGN(header.nla_len), length);
        at += step;
        length -= step;
    }
}

// The fixed part of a message of type `type` in `body`, and calls `found`
// for each of its attributes. False when the message is another type or too
// short for its fixed part.
template <typename Body, typename Found>
bool ReadMessage(const nlmsghdr& header, std::uint16_t type, Body& body, Found found) {
    if (header.nlmsg_type != type || header.nlmsg_len < NLMSG_LENGTH(sizeof(Body))) return false;
    const auto* data = static_cast<const unsigned char*>(NLMSG_DATA(&header));
    std::memcpy(&body, data, sizeof body);
    const std::size_t fixed = NLMSG_ALIGN(sizeof(Body));
    const std::size_t payload = header.nlmsg_len - NLMSG_HDRLEN;
    if (payload > fixed) ForEachAttribute(data + fixed, payload - fixed, found);
    return true;
}

// An attribute's payload as text, up to its NUL where it has one.
std::string_view StringAttribute(const Attribute& attribute) {
    const auto* text = reinterpret_cast<const char*>(attribute.data);
    const void* nul = std::memchr(text, '\0', attribute.length);
    return std::string_view(text, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : attribute.length);
}

bool U32Attribute(const Attribute& attribute, std::uint32_t& value) {
    if (attribute.length < sizeof value) return false;
    std::memcpy(&value, attribute.data, sizeof value);
    return true;
}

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

void ParseLink(const nlmsghdr& header, DumpTarget& target) {
    ifinfomsg info;
    KernelLink link;
    const bool isLink = ReadMessage(header, RTM_NEWLINK, info, [&](const Attribute& attribute) {
        switch (attribute.type) {
        case IFLA_IFNAME:
            link.SetName(StringAttribute(attribute));
            break;
        case IFLA_ADDRESS:
            if (attribute.length == 0) break;
            link.addressLength = static_cast<std::uint8_t>(std::min<std::size_t>(attribute.length, UINT8_MAX));
            std::memcpy(link.address.data(), attribute.data, std::min(attribute.length, link.address.size()));
            break;
        case IFLA_PARENT_DEV_NAME:
            link.hasDevice = true;
            break;
        case IFLA_LINKINFO:
            ForEachAttribute(attribute.data, attribute.length, [&](const Attribute& inner) {
                if (inner.type == IFLA_INFO_KIND) link.kind = target.state.KindNumber(StringAttribute(inner));
            });
            break;
        default:
            break;
        }
    });
    if (!isLink || info.ifi_type == ARPHRD_LOOPBACK || (info.ifi_flags & IFF_LOOPBACK) != 0) return;
    link.index = static_cast<std::uint32_t>(info.ifi_index);
    link.arpType = info.ifi_type;
    target.state.links.push_back(std::move(link));
}

void ParseAddress(const nlmsghdr& header, DumpTarget& target) {
    ifaddrmsg info;
    KernelAddress address;
    bool haveLocal = false, haveAddress = false;
    std::uint32_t local = 0, peer = 0;
    const bool isAddress = ReadMessage(header, RTM_NEWADDR, info, [&](const Attribute& attribute) {
        switch (attribute.type) {
        case IFA_LOCAL:
            haveLocal = U32Attribute(attribute, local);
            break;
        case IFA_ADDRESS:
            haveAddress = U32Attribute(attribute, peer);
            break;
        case IFA_CACHEINFO:
            if (attribute.length >= sizeof(ifa_cacheinfo)) {
                ifa_cacheinfo cache;
                std::memcpy(&cache, attribute.data, sizeof cache);
                address.finiteLifetime = cache.ifa_valid != kInfiniteLifetime;
            }
            break;
        default:
            break;
        }
    });
    if (!isAddress || info.ifa_family != AF_INET) return;
    // IFA_LOCAL is the interface's own address; IFA_ADDRESS is the peer's on
    // point-to-point links and the same address elsewhere.
    if (!haveLocal && !haveAddress) return;
    address.index = info.ifa_index;
    address.prefixLength = static_cast<std::uint8_t>(std::min<unsigned>(info.ifa_prefixlen, 32));
    address.address = haveLocal ? local : peer;
    address.peer = haveAddress ? peer : address.address;
    target.state.addresses.push_back(address);
}

// The gateway of one rtnexthop record of RTA_MULTIPATH (its own attributes
// follow it), or false when it names none.
bool HopGateway(const unsigned char* hop, std::size_t length, std::uint32_t& gateway) {
    bool found = false;
    const std::size_t fixed = RTNH_ALIGN(sizeof(rtnexthop));
    if (length <= fixed) return false;
    ForEachAttribute(hop + fixed, length - fixed, [&](const Attribute& attribute) {
        if (attribute.type == RTA_GATEWAY) found = U32Attribute(attribute, gateway);
    });
    return found;
}

void ParseRoute(const nlmsghdr& header, DumpTarget& target) {
    rtmsg info;
    std::uint32_t table = 0, outputIndex = 0, gateway = 0, metric = 0, nexthopId = 0;
    bool haveTable = false, haveGateway = false;
    Attribute multipath;
    const bool isRoute = ReadMessage(header, RTM_NEWROUTE, info, [&](const Attribute& attribute) {
        switch (attribute.type) {
        case RTA_TABLE: haveTable = U32Attribute(attribute, table); break;
        case RTA_OIF: U32Attribute(attribute, outputIndex); break;
        case RTA_GATEWAY: haveGateway = U32Attribute(attribute, gateway); break;
        case RTA_PRIORITY: U32Attribute(attribute, metric); break;
        case RTA_MULTIPATH: multipath = attribute; break;
        case RTA_NH_ID: U32Attribute(attribute, nexthopId); break;
        default: break;
        }
    });
    if (!isRoute || info.rtm_family != AF_INET) return;
    if (!haveTable) table = info.rtm_table;
    if (table != RT_TABLE_MAIN) return;

    const bool isDefault = info.rtm_dst_len == 0 && info.rtm_type == RTN_UNICAST;
    const bool byDhcp = info.rtm_protocol == RTPROT_DHCP;
    if (nexthopId != 0 && outputIndex == 0 && multipath.data == nullptr) {
        if (isDefault || byDhcp) target.nexthopRoutes.push_back(NexthopRoute{nexthopId, metric, isDefault, byDhcp});
        return;
    }
    KernelState& state = target.state;
    auto nextHop = [&](std::uint32_t index, bool hasGateway, std::uint32_t address) {
        if (index == 0) return;
        if (byDhcp) state.dhcpRouteLinks.push_back(index);
        if (isDefault && hasGateway) state.gateways.push_back(KernelGateway{index, address, metric});
    };
    if (multipath.data == nullptr) {
        nextHop(outputIndex, haveGateway, gateway);
        return;
    }
    // RTA_MULTIPATH: a run of rtnexthop records, each followed by its own
    // attributes (RTA_GATEWAY among them).
    const unsigned char* bytes = multipath.data;
    std::size_t left = multipath.length;
    while (left >= sizeof(rtnexthop)) {
        rtnexthop hop;
        std::memcpy(&hop, bytes, sizeof hop);
        if (hop.rtnh_len < sizeof(rtnexthop) || hop.rtnh_len > left) break;
        std::uint32_t hopGateway = 0;
        const bool hopHasGateway = HopGateway(bytes, hop.rtnh_len, hopGateway);
        nextHop(static_cast<std::uint32_t>(hop.rtnh_ifindex), hopHasGateway, hopGateway);
        const std::size_t step = std::min<std::size_t>(RTNH_ALIGN(hop.rtnh_len), left);
        bytes += step;
        left -= step;
    }
}

void ParseNexthop(const nlmsghdr& header, DumpTarget& target) {
    nhmsg info;
    std::uint32_t id = 0;
    NexthopObject object;
    Attribute gateway;
    const bool isNexthop = ReadMessage(header, RTM_NEWNEXTHOP, info, [&](const Attribute& attribute) {
        switch (attribute.type) {
        case NHA_ID: U32Attribute(attribute, id); break;
        case NHA_OIF: U32Attribute(attribute, object.outputIndex); break;
        case NHA_GATEWAY: gateway = attribute; break;
        case NHA_GROUP: {
            const std::size_t count = attribute.length / sizeof(nexthop_grp);
            for (std::size_t i = 0; i < count; ++i) {
                nexthop_grp member;
                std::memcpy(&member, attribute.data + i * sizeof member, sizeof member);
                object.group.push_back(member.id);
            }
            break;
        }
        default: break;
        }
    });
    if (!isNexthop) return;
    if (gateway.data != nullptr && info.nh_family == AF_INET) object.hasGateway = U32Attribute(gateway, object.gateway);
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
    int truncated = 0;
    for (;;) {
        std::string reason;
        const DumpEnd end = channel(table.request, table.parse, reason);
        if (end == DumpEnd::kComplete) return true;
        if (end == DumpEnd::kInterrupted) {
            if (!retry.PauseBeforeRetry()) return true;
            table.clear();
            continue;
        }
        // The receive buffer has grown to the batch that did not fit; only a
        // still larger batch at the next try cuts it again.
        if (end == DumpEnd::kTruncated && ++truncated < kMaxTruncatedTries) {
            table.clear();
            continue;
        }
        failure = std::string("cannot read ") + table.what + " from the kernel (netlink): " + reason;
        return false;
    }
}

// An rtnetlink socket that sends dump requests and reads their answers.
class RouteSocket {
public:
    RouteSocket() = default;
    ~RouteSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    RouteSocket(const RouteSocket&) = delete;
    RouteSocket& operator=(const RouteSocket&) = delete;

    // Opens the socket; false with `failure` set when it cannot be had.
    bool Open(std::string& failure) {
        fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fd_ < 0) {
            failure = std::string("cannot open a netlink socket to the kernel: ") + std::strerror(errno);
            return false;
        }
        const int on = 1;
        // Lets the kernel filter the route dump; harmless where unsupported.
        ::setsockopt(fd_, SOL_NETLINK, NETLINK_GET_STRICT_CHK, &on, sizeof on);
        return true;
    }

    DumpEnd Dump(const DumpRequest& request, const MessageVisitor& visit, std::string& reason) {
        const std::uint32_t sequence = ++sequence_;
        if (!Send(request, sequence)) {
            reason = std::strerror(errno);
            return DumpEnd::kFailed;
        }
        const DumpEnd end = receiver_.Receive(fd_, sequence, visit, reason);
        // The rest of a cut dump is still on its way: a new socket leaves it
        // behind, since the kernel takes no new dump on a socket whose dump
        // is unfinished.
        if (end == DumpEnd::kTruncated) {
            ::close(fd_);
            fd_ = -1;
            std::string failure;
            if (!Open(failure)) {
                reason = failure;
                return DumpEnd::kFailed;
            }
        }
        return end;
    }

private:
    // The request: header, the fixed part, IFLA_EXT_MASK when asked for.
    bool Send(const DumpRequest& request, std::uint32_t sequence) {
        constexpr std::size_t kMaxFixedPart = 64;
        if (request.size > kMaxFixedPart) {
            errno = EINVAL;
            return false;
        }
        std::uint32_t words[(NLMSG_HDRLEN + kMaxFixedPart + NLA_HDRLEN + sizeof(std::uint32_t)) / 4] = {};
        auto* bytes = reinterpret_cast<unsigned char*>(words);
        std::size_t length = NLMSG_LENGTH(request.size);
        std::memcpy(bytes + NLMSG_HDRLEN, request.header, request.size);
        if (request.extMask != 0) {
            length = NLMSG_ALIGN(length);
            const nlattr attribute{static_cast<std::uint16_t>(NLA_HDRLEN + sizeof request.extMask), IFLA_EXT_MASK};
            std::memcpy(bytes + length, &attribute, sizeof attribute);
            std::memcpy(bytes + length + NLA_HDRLEN, &request.extMask, sizeof request.extMask);
            length += NLA_HDRLEN + sizeof request.extMask;
        }
        nlmsghdr header{};
        header.nlmsg_len = static_cast<std::uint32_t>(length);
        header.nlmsg_type = static_cast<std::uint16_t>(request.type);
        header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        header.nlmsg_seq = sequence;
        std::memcpy(bytes, &header, sizeof header);
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        for (;;) {
            const ssize_t sent = ::sendto(fd_, bytes, length, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
            if (sent == static_cast<ssize_t>(length)) return true;
            if (sent < 0 && errno == EINTR) continue;
            if (sent >= 0) errno = EMSGSIZE;
            return false;
        }
    }

    int fd_ = -1;
    std::uint32_t sequence_ = 0;
    DumpReceiver receiver_;
};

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
    state.addresses.reserve(kReservedEntries);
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
    RouteSocket socket;
    if (!socket.Open(failure)) return false;
    const DumpChannel channel = [&](const DumpRequest& request, const MessageVisitor& visit, std::string& reason) {
        return socket.Dump(request, visit, reason);
    };
    return ReadKernelStateOver(channel, [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
                               state, failure);
}

bool VisitLinkDump(const MessageVisitor& visit, std::string& failure) {
    RouteSocket socket;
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
    // The parsers read message headers in place, which needs the 4-byte
    // alignment of the receive buffer. The word count is rounded up without
    // the overflow of (size + 3) / 4, and the copy is bounded by the copy's
    // own size, so no length can exceed it.
    const std::size_t words = messages.size() / 4 + (messages.size() % 4 != 0 ? 1 : 0);
    std::vector<std::uint32_t> aligned(words);
    const std::size_t bytes = std::min(messages.size(), words * sizeof(std::uint32_t));
    if (bytes != 0) std::memcpy(aligned.data(), messages.data(), bytes);
    DumpTarget target{state, {}, {}};
    ForEachMessage(aligned.data(), messages.size(), [&](const nlmsghdr& header) {
        ParseLink(header, target);
        ParseAddress(header, target);
        ParseRoute(header, target);
        ParseNexthop(header, target);
        return true;
    });
    ResolveNexthopRoutes(target);
}

}  // namespace varnholt

// Walking netlink data in place: the messages of a received datagram, the
// attributes of a message and the next hops of a multipath route, each
// stopping at the first one that does not fit.
#pragma once

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace varnholt {

// Calls `found(header)` for each whole message of the `length` bytes at
// `data` (4-byte aligned, as netlink aligns messages) while it returns true;
// stops at the first message that does not fit.
template <typename Found>
void ForEachMessage(const void* data, std::size_t length, Found found) {
    const auto* at = static_cast<const unsigned char*>(data);
    while (length >= sizeof(nlmsghdr)) {
        const auto* header = reinterpret_cast<const nlmsghdr*>(at);
        if (header->nlmsg_len < sizeof(nlmsghdr) || header->nlmsg_len > length) return;
        if (!found(*header)) return;
        const std::size_t step = std::min<std::size_t>(NLMSG_ALIGN(header->nlmsg_len), length);
        at += step;
        length -= step;
    }
}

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

// Calls `found(hop, attributes)` for each whole rtnexthop record of the
// `length` bytes at `data` (an RTA_MULTIPATH payload), `attributes` spanning
// the hop's own attributes that follow it; stops at the first record that
// does not fit.
template <typename Found>
void ForEachNexthop(const void* data, std::size_t length, Found found) {
    const auto* at = static_cast<const unsigned char*>(data);
    while (length >= sizeof(rtnexthop)) {
        rtnexthop hop;
        std::memcpy(&hop, at, sizeof hop);
        if (hop.rtnh_len < sizeof(rtnexthop) || hop.rtnh_len > length) return;
        const std::size_t fixed = std::min<std::size_t>(RTNH_ALIGN(sizeof(rtnexthop)), hop.rtnh_len);
        found(hop, Attribute{0, at + fixed, hop.rtnh_len - fixed});
        const std::size_t step = std::min<std::size_t>(RTNH_ALIGN(hop.rtnh_len), length);
        at += step;
        length -= step;
    }
}

}  // namespace varnholt

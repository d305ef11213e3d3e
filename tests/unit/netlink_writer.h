// Writing netlink messages as the kernel sends them, for the parsers'
// tests: attributes with their padding, nested ones, whole rtnetlink
// messages.
#pragma once

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/nexthop.h>
#include <linux/rtnetlink.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnholt::netlink_writer {

using Bytes = std::vector<std::uint8_t>;

inline void AppendPadded(Bytes& bytes, const void* data, std::size_t size) {
    const auto* from = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), from, from + size);
    bytes.resize(NLMSG_ALIGN(bytes.size()));
}

// One attribute: header, payload, padding.
inline Bytes Attribute(std::uint16_t type, const void* data, std::size_t size) {
    Bytes bytes;
    const nlattr header{static_cast<std::uint16_t>(NLA_HDRLEN + size), type};
    AppendPadded(bytes, &header, sizeof header);
    AppendPadded(bytes, data, size);
    return bytes;
}
inline Bytes Attribute(std::uint16_t type, const Bytes& payload) { return Attribute(type, payload.data(), payload.size()); }
inline Bytes U32(std::uint16_t type, std::uint32_t value) { return Attribute(type, &value, sizeof value); }
inline Bytes Text(std::uint16_t type, std::string_view text) {
    std::string terminated(text);
    return Attribute(type, terminated.c_str(), terminated.size() + 1);
}
inline Bytes Nested(std::uint16_t type, const Bytes& inner) { return Attribute(type, inner); }

inline std::uint32_t Ip(const char* dotted) {
    in_addr address{};
    inet_pton(AF_INET, dotted, &address);
    return address.s_addr;
}

// Appends one message: header, fixed part `body`, attributes.
template <typename Body>
void Message(Bytes& messages, std::uint16_t type, const Body& body, const std::vector<Bytes>& attributes = {}) {
    Bytes message(NLMSG_HDRLEN);
    AppendPadded(message, &body, sizeof body);
    for (const Bytes& attribute : attributes) message.insert(message.end(), attribute.begin(), attribute.end());
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(message.size());
    header.nlmsg_type = type;
    header.nlmsg_flags = NLM_F_MULTI;
    std::memcpy(message.data(), &header, sizeof header);
    messages.insert(messages.end(), message.begin(), message.end());
}

// A nexthop object of `family` (RTM_NEWNEXTHOP): NHA_ID `id`, then
// `attributes`.
inline Bytes Nexthop(std::uint32_t id, std::vector<Bytes> attributes, unsigned char family = AF_INET) {
    Bytes bytes;
    nhmsg body{};
    body.nh_family = family;
    attributes.insert(attributes.begin(), U32(NHA_ID, id));
    Message(bytes, RTM_NEWNEXTHOP, body, attributes);
    return bytes;
}

// RTA_MULTIPATH of next hops, each a (link index, RTA_GATEWAY attribute)
// pair: a run of rtnexthop records, each followed by its gateway.
inline Bytes Multipath(const std::vector<std::pair<int, Bytes>>& hops) {
    Bytes records;
    for (const auto& [index, gateway] : hops) {
        rtnexthop hop{};
        hop.rtnh_len = static_cast<unsigned short>(RTNH_ALIGN(sizeof hop) + gateway.size());
        hop.rtnh_ifindex = index;
        AppendPadded(records, &hop, sizeof hop);
        records.insert(records.end(), gateway.begin(), gateway.end());
    }
    return Attribute(RTA_MULTIPATH, records.data(), records.size());
}

// NHA_GROUP of the nexthop objects `members`, each of weight 0.
inline Bytes NexthopGroup(const std::vector<std::uint32_t>& members) {
    std::vector<nexthop_grp> group;
    for (std::uint32_t id : members) group.push_back(nexthop_grp{id, 0, 0, 0});
    return Attribute(NHA_GROUP, group.data(), group.size() * sizeof(nexthop_grp));
}

}  // namespace varnholt::netlink_writer

/*
 * Gets the links' speeds with two dumps over one generic netlink socket. The first lists the
 * registered families to find the id that the kernel gave ethtool's; the second uses that id as
 * its message type and asks for the link modes. Every answer has its generic header stripped
 * before one of the two parsers walks its attributes, and only answers naming both a link and a
 * speed reach the caller's list.
 */
#include "ethtool_speeds.h"

#include <linux/ethtool_netlink.h>
#include <linux/genetlink.h>
#include <linux/netlink.h>

#include <cstring>

#include "netlink_socket.h"
#include "netlink_walk.h"

namespace varnholt {
namespace {

bool ReadU32(const Attribute& attribute, std::uint32_t& into) {
    // Only a payload of exactly four bytes is taken; with any other length `into` keeps its value.
    if (attribute.length != sizeof into) return false;
    std::memcpy(&into, attribute.data, sizeof into);
    return true;
}

// A generic netlink message's payload: what follows its genlmsghdr.
template <typename Found>
void WithPayload(const nlmsghdr& header, Found found) {
    // Without this check the unsigned subtraction below would wrap for a short message. A message
    // of exactly 20 bytes (16 of netlink header, 4 of generic header) passes with a length of 0.
    if (header.nlmsg_len < NLMSG_LENGTH(GENL_HDRLEN)) return;
    found(static_cast<const std::uint8_t*>(NLMSG_DATA(&header)) + GENL_HDRLEN,
          header.nlmsg_len - NLMSG_LENGTH(GENL_HDRLEN));
}

// A dump request of generic netlink: its genlmsghdr, then `attributes`.
struct GenericRequest {
    genlmsghdr header;
    std::uint8_t attributes[24];
};

// Dumps `request` (its `size` bytes) to `family` on `socket`.
bool Dump(NetlinkSocket& socket, std::uint16_t family, const GenericRequest& request, std::size_t size,
          const MessageVisitor& visit, std::string& failure) {
    const DumpEnd end = socket.Dump({family, &request, size, 0}, visit, failure);
    // An interrupted dump counts as read and is not asked again, so its entries may miss or repeat
    // a link. A truncated one counts as failed.
    return end == DumpEnd::kComplete || end == DumpEnd::kInterrupted;
}

}  // namespace

std::uint16_t ParseFamilyId(const std::uint8_t* payload, std::size_t length, std::string_view name) {
    std::uint16_t id = 0;
    bool named = false;
    // The id and the name may come in either order, so the id is held until the whole answer is
    // walked.
    ForEachAttribute(payload, length, [&](const Attribute& attribute) {
        if (attribute.type == CTRL_ATTR_FAMILY_ID && attribute.length == sizeof id) {
            std::memcpy(&id, attribute.data, sizeof id);
        } else if (attribute.type == CTRL_ATTR_FAMILY_NAME) {
            const std::string_view text(reinterpret_cast<const char*>(attribute.data), attribute.length);
            named = text.substr(0, text.find('\0')) == name;
        }
    });
    return named ? id : 0;
}

bool ParseLinkModes(const std::uint8_t* payload, std::size_t length, KernelLinkSpeed& speed) {
    bool indexed = false, told = false;
    ForEachAttribute(payload, length, [&](const Attribute& attribute) {
        if (attribute.type == ETHTOOL_A_LINKMODES_HEADER) {
            ForEachAttribute(attribute.data, attribute.length, [&](const Attribute& field) {
                if (field.type == ETHTOOL_A_HEADER_DEV_INDEX) indexed = ReadU32(field, speed.index);
            });
        } else if (attribute.type == ETHTOOL_A_LINKMODES_SPEED) {
            told = ReadU32(attribute, speed.megabits);
        }
    });
    // Index 0 names no link. On false, `speed` may already be partly filled.
    return indexed && told && speed.index != 0;
}

bool ReadEthtoolSpeeds(std::vector<KernelLinkSpeed>& speeds, std::string& failure) {
    speeds.clear();
    NetlinkSocket socket(NETLINK_GENERIC);
    if (!socket.Open(failure)) return false;
    // The controller lists every family: ethtool's id is the one named so.
    GenericRequest families{};
    families.header.cmd = CTRL_CMD_GETFAMILY;
    families.header.version = 1;
    std::uint16_t family = 0;
    if (!Dump(socket, GENL_ID_CTRL, families, GENL_HDRLEN, [&](const nlmsghdr& header) {
            WithPayload(header, [&](const std::uint8_t* payload, std::size_t length) {
                // Once found, the id must stay: the answers of later families would set it back to
                // 0.
                if (family == 0) family = ParseFamilyId(payload, length, ETHTOOL_GENL_NAME);
            });
        }, failure)) {
        failure = "cannot list the kernel's generic netlink families: " + failure;
        return false;
    }
    if (family == 0) {
        failure = "the kernel has no ethtool netlink family";
        return false;
    }
    // Compact bit sets keep each link's answer small: only its speed is read.
    // The request's one attribute: the header nest holding the flags.
    GenericRequest linkModes{};
    linkModes.header.cmd = ETHTOOL_MSG_LINKMODES_GET;
    linkModes.header.version = ETHTOOL_GENL_VERSION;
    const std::uint32_t flags = ETHTOOL_FLAG_COMPACT_BITSETS;
    const nlattr flagsAttribute{NLA_HDRLEN + sizeof flags, ETHTOOL_A_HEADER_FLAGS};
    // Lengths count the headers: the flags attribute is 4 + 4 = 8 bytes, and the nest around it 4
    // + 8 = 12, which makes a request of 16 bytes with the generic header.
    const nlattr nest{2 * NLA_HDRLEN + sizeof flags, NLA_F_NESTED | ETHTOOL_A_LINKMODES_HEADER};
    std::memcpy(linkModes.attributes, &nest, NLA_HDRLEN);
    std::memcpy(linkModes.attributes + NLA_HDRLEN, &flagsAttribute, NLA_HDRLEN);
    std::memcpy(linkModes.attributes + 2 * NLA_HDRLEN, &flags, sizeof flags);
    const bool read = Dump(socket, family, linkModes, GENL_HDRLEN + nest.nla_len, [&](const nlmsghdr& header) {
        WithPayload(header, [&](const std::uint8_t* payload, std::size_t length) {
            // A new entry for each message, so that nothing from an incomplete answer carries over
            // into the next.
            KernelLinkSpeed speed;
            if (ParseLinkModes(payload, length, speed)) speeds.push_back(speed);
        });
    }, failure);
    // Speeds read before the failure stay in the list, so the result must be checked before using
    // it.
    if (!read) failure = "cannot read the links' speeds (ethtool netlink): " + failure;
    return read;
}

}  // namespace varnholt

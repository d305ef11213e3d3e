#include "ethtool_speeds.h"

#include <linux/ethtool_netlink.h>
#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace varnholt {
namespace {

// Far above one batch of the dump's answers.
constexpr std::size_t kReceiveBytes = 64 * 1024;

// Calls `found(type, payload, length)` for each attribute of `payload`;
// stops at the first one that does not fit.
template <typename Found>
void ForEachAttribute(const std::uint8_t* payload, std::size_t length, Found found) {
    std::size_t at = 0;
    while (length - at >= NLA_HDRLEN) {
        nlattr attribute;
        std::memcpy(&attribute, payload + at, sizeof attribute);
        if (attribute.nla_len < NLA_HDRLEN || attribute.nla_len > length - at) return;
        found(static_cast<std::uint16_t>(attribute.nla_type & NLA_TYPE_MASK), payload + at + NLA_HDRLEN,
              attribute.nla_len - NLA_HDRLEN);
        at += NLA_ALIGN(attribute.nla_len);
    }
}

bool ReadU32(const std::uint8_t* value, std::size_t length, std::uint32_t& into) {
    if (length != sizeof into) return false;
    std::memcpy(&into, value, sizeof into);
    return true;
}

// A generic netlink socket, its port id learnt from the kernel.
class GenericSocket {
public:
    ~GenericSocket() {
        if (fd_ >= 0) ::close(fd_);
    }

    bool Open(std::string& failure) {
        fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC);
        sockaddr_nl own{};
        own.nl_family = AF_NETLINK;
        socklen_t size = sizeof own;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&own), &size) != 0) {
            failure = std::string("cannot open a generic netlink socket: ") + std::strerror(errno);
            return false;
        }
        port_ = own.nl_pid;
        return true;
    }

    // Sends a request of `type` and `command` with the attributes `body`
    // (already laid out), as one of a dump where `dump`.
    bool Send(std::uint16_t type, std::uint8_t command, const std::vector<std::uint8_t>& body, bool dump,
              std::string& failure) {
        nlmsghdr header{};
        header.nlmsg_type = type;
        header.nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0));
        header.nlmsg_seq = ++sequence_;
        genlmsghdr generic{};
        generic.cmd = command;
        generic.version = 1;
        std::vector<std::uint8_t> message(NLMSG_HDRLEN + GENL_HDRLEN);
        header.nlmsg_len = static_cast<std::uint32_t>(message.size() + body.size());
        std::memcpy(message.data(), &header, sizeof header);
        std::memcpy(message.data() + NLMSG_HDRLEN, &generic, sizeof generic);
        message.insert(message.end(), body.begin(), body.end());
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(fd_, message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&kernel),
                     sizeof kernel) != static_cast<ssize_t>(message.size())) {
            failure = std::string("cannot send to the kernel's generic netlink: ") + std::strerror(errno);
            return false;
        }
        return true;
    }

    // Hands each answer's payload (after its genlmsghdr) to `found` until the
    // last request's answer ends: NLMSG_DONE for a dump, the one reply
    // otherwise. Takes answers of the kernel only, to this request only.
    template <typename Found>
    bool Receive(bool dump, Found found, std::string& failure) {
        std::vector<std::uint8_t> buffer(kReceiveBytes);
        for (;;) {
            sockaddr_nl from{};
            socklen_t size = sizeof from;
            const ssize_t got =
                ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                failure = std::string("cannot receive from the kernel's generic netlink: ") + std::strerror(errno);
                return false;
            }
            if (from.nl_pid != 0) continue;
            if (const auto end = Walk(buffer.data(), static_cast<std::size_t>(got), dump, found, failure)) {
                return *end;
            }
        }
    }

private:
    // Walks one receive: true or false once the answer ended (well or not),
    // nothing while more is to come.
    template <typename Found>
    std::optional<bool> Walk(const std::uint8_t* data, std::size_t length, bool dump, Found& found,
                             std::string& failure) {
        std::size_t at = 0;
        while (length - at >= NLMSG_HDRLEN) {
            nlmsghdr header;
            std::memcpy(&header, data + at, sizeof header);
            if (header.nlmsg_len < NLMSG_HDRLEN || header.nlmsg_len > length - at) break;
            const std::uint8_t* payload = data + at + NLMSG_HDRLEN;
            const std::size_t payloadLength = header.nlmsg_len - NLMSG_HDRLEN;
            at += std::min<std::size_t>(NLMSG_ALIGN(header.nlmsg_len), length - at);
            if (header.nlmsg_seq != sequence_ || header.nlmsg_pid != port_) continue;
            if (header.nlmsg_type == NLMSG_DONE) return true;
            if (header.nlmsg_type == NLMSG_ERROR) {
                nlmsgerr error{};
                if (payloadLength >= sizeof error) std::memcpy(&error, payload, sizeof error);
                if (error.error == 0 && !dump) return true;
                failure = std::string("the kernel refused the request: ") + std::strerror(-error.error);
                return false;
            }
            if (payloadLength < GENL_HDRLEN) continue;
            found(payload + GENL_HDRLEN, payloadLength - GENL_HDRLEN);
            if (!dump) return true;
        }
        return std::nullopt;
    }

    int fd_ = -1;
    std::uint32_t port_ = 0;
    std::uint32_t sequence_ = 0;
};

// An attribute laid out as netlink wants it: header, value, padding.
void AppendAttribute(std::vector<std::uint8_t>& into, std::uint16_t type, const void* value, std::size_t length) {
    nlattr attribute{};
    attribute.nla_type = type;
    attribute.nla_len = static_cast<std::uint16_t>(NLA_HDRLEN + length);
    const std::size_t start = into.size();
    into.resize(start + NLA_ALIGN(attribute.nla_len));
    std::memcpy(into.data() + start, &attribute, sizeof attribute);
    if (length != 0) std::memcpy(into.data() + start + NLA_HDRLEN, value, length);
}

}  // namespace

std::uint16_t ParseFamilyId(const std::uint8_t* payload, std::size_t length) {
    std::uint16_t id = 0;
    ForEachAttribute(payload, length, [&](std::uint16_t type, const std::uint8_t* value, std::size_t size) {
        if (type == CTRL_ATTR_FAMILY_ID && size == sizeof id) std::memcpy(&id, value, sizeof id);
    });
    return id;
}

bool ParseLinkModes(const std::uint8_t* payload, std::size_t length, KernelLinkSpeed& speed) {
    bool indexed = false, told = false;
    ForEachAttribute(payload, length, [&](std::uint16_t type, const std::uint8_t* value, std::size_t size) {
        if (type == ETHTOOL_A_LINKMODES_HEADER) {
            ForEachAttribute(value, size, [&](std::uint16_t inner, const std::uint8_t* field, std::size_t bytes) {
                if (inner == ETHTOOL_A_HEADER_DEV_INDEX) indexed = ReadU32(field, bytes, speed.index);
            });
        } else if (type == ETHTOOL_A_LINKMODES_SPEED) {
            told = ReadU32(value, size, speed.megabits);
        }
    });
    return indexed && told && speed.index != 0;
}

bool ReadEthtoolSpeeds(std::vector<KernelLinkSpeed>& speeds, std::string& failure) {
    speeds.clear();
    GenericSocket socket;
    if (!socket.Open(failure)) return false;
    std::vector<std::uint8_t> name;
    AppendAttribute(name, CTRL_ATTR_FAMILY_NAME, ETHTOOL_GENL_NAME, sizeof ETHTOOL_GENL_NAME);
    std::uint16_t family = 0;
    if (!socket.Send(GENL_ID_CTRL, CTRL_CMD_GETFAMILY, name, false, failure) ||
        !socket.Receive(false, [&](const std::uint8_t* payload, std::size_t length) {
            family = ParseFamilyId(payload, length);
        }, failure)) {
        failure = "cannot find ethtool's netlink family: " + failure;
        return false;
    }
    if (family == 0) {
        failure = "the kernel has no ethtool netlink family";
        return false;
    }
    // Compact bit sets keep each link's answer small: only its speed is read.
    const std::uint32_t flags = ETHTOOL_FLAG_COMPACT_BITSETS;
    std::vector<std::uint8_t> flagsAttribute, header;
    AppendAttribute(flagsAttribute, ETHTOOL_A_HEADER_FLAGS, &flags, sizeof flags);
    AppendAttribute(header, NLA_F_NESTED | ETHTOOL_A_LINKMODES_HEADER, flagsAttribute.data(), flagsAttribute.size());
    const bool read = socket.Send(family, ETHTOOL_MSG_LINKMODES_GET, header, true, failure) &&
                      socket.Receive(true, [&](const std::uint8_t* payload, std::size_t length) {
                          KernelLinkSpeed speed;
                          if (ParseLinkModes(payload, length, speed)) speeds.push_back(speed);
                      }, failure);
    if (!read) failure = "cannot read the links' speeds (ethtool netlink): " + failure;
    return read;
}

}  // namespace varnholt

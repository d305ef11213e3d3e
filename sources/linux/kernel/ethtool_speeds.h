// Every link's speed in one dump of ethtool's generic netlink family
// (ETHTOOL_MSG_LINKMODES_GET), instead of a sysfs file read per link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sources/linux/kernel/netlink.h"

namespace varnholt {

// Asks the kernel for the speed of every link whose driver knows one; a
// link the dump leaves out has none. False, with the reason in `failure`,
// where the family cannot be asked (a kernel without ethtool's netlink
// interface) or the dump fails.
bool ReadEthtoolSpeeds(std::vector<KernelLinkSpeed>& speeds, std::string& failure);

// The generic netlink family id in a CTRL_CMD_GETFAMILY reply's payload
// (after its genlmsghdr), or 0.
std::uint16_t ParseFamilyId(const std::uint8_t* payload, std::size_t length);

// The link and its speed in one ETHTOOL_MSG_LINKMODES_GET_REPLY payload
// (after its genlmsghdr); false where it names no link or no speed.
bool ParseLinkModes(const std::uint8_t* payload, std::size_t length, KernelLinkSpeed& speed);

}  // namespace varnholt

// Every link's speed in one dump of ethtool's generic netlink family
// (ETHTOOL_MSG_LINKMODES_GET), instead of a sysfs file read per link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sources/linux/kernel/netlink.h"

namespace varnholt {

// Asks the kernel for the speed of every link whose driver knows one; a
// link the dump leaves out has none. False, with the reason in `failure`,
// where the family cannot be asked (a kernel without ethtool's netlink
// interface) or the dump fails.
bool ReadEthtoolSpeeds(std::vector<KernelLinkSpeed>& speeds, std::string& failure);

// The id of the generic netlink family `name` in one answer of a
// CTRL_CMD_GETFAMILY dump (its payload after the genlmsghdr), or 0 where
// the answer is of another family.
std::uint16_t ParseFamilyId(const std::uint8_t* payload, std::size_t length, std::string_view name);

// The link and its speed in one ETHTOOL_MSG_LINKMODES_GET_REPLY payload
// (after its genlmsghdr); false where it names no link or no speed.
bool ParseLinkModes(const std::uint8_t* payload, std::size_t length, KernelLinkSpeed& speed);

}  // namespace varnholt

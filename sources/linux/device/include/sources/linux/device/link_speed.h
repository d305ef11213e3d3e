// How fast a Linux link is, as its driver tells sysfs.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "sources/linux/system/files.h"

namespace varnholt {

// The bits per second of a sysfs "speed" file's text (megabits per second,
// a decimal number and a line break), or nothing for the kernel's "unknown"
// (-1) and for anything that is not a whole number of megabits.
std::optional<std::uint64_t> ParseLinkSpeed(std::string_view text);

// The speed of the link named `name` from sys/class/net/NAME/speed below
// `files`' root, or nothing when that cannot be read: the kernel refuses to
// read it for a link that is down and for links whose driver keeps no speed
// (most virtual ones).
std::optional<std::uint64_t> LinkSpeed(const RootFiles& files, std::string_view name);

}  // namespace varnholt

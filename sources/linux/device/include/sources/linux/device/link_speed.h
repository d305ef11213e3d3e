// How fast a Linux link is, as its driver tells sysfs.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "sources/linux/system/files.h"

namespace varnholt {

// A driver's megabits per second as bits per second, or nothing beyond
// 1 Pb/s: far beyond any link, the bound keeps the product from overflowing.
std::optional<std::uint64_t> MegabitsAsBitsPerSecond(std::uint64_t megabits);

// The bits per second of a sysfs "speed" file's text (megabits per second,
// a decimal number and a line break), or nothing for the kernel's "unknown"
// (-1) and for anything that is not a whole number of megabits.
std::optional<std::uint64_t> ParseLinkSpeed(std::string_view text);

// The speeds of links from sys/class/net/NAME/speed below `files`' root:
// sys/class/net is opened once and each file is found from there with one
// open and read once, as a report of thousands of links reads thousands of
// these files.
class LinkSpeeds {
public:
    explicit LinkSpeeds(const RootFiles& files);
    ~LinkSpeeds();
    LinkSpeeds(const LinkSpeeds&) = delete;
    LinkSpeeds& operator=(const LinkSpeeds&) = delete;

    // The speed of the link named `name`, or nothing when its file cannot be
    // read: the kernel refuses to read it for a link that is down and for
    // links whose driver keeps no speed (most virtual ones).
    std::optional<std::uint64_t> Of(std::string_view name) const;

private:
    int folder_ = -1;  // sys/class/net below the root; -1 when it cannot be opened
};

}  // namespace varnholt

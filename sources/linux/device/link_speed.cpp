#include "sources/linux/device/link_speed.h"

#include <string>

namespace varnholt {

std::optional<std::uint64_t> ParseLinkSpeed(std::string_view text) {
    const auto megabits = DecimalText<std::int64_t>(Trimmed(text));
    // 1 Pb/s is beyond any link; it keeps the product far from overflow.
    constexpr std::int64_t kMostMegabits = 1'000'000'000;
    if (!megabits || *megabits < 0 || *megabits > kMostMegabits) return std::nullopt;
    return static_cast<std::uint64_t>(*megabits) * 1'000'000u;
}

std::optional<std::uint64_t> LinkSpeed(const RootFiles& files, std::string_view name) {
    // Names come from the kernel, but "." or ".." must not lead elsewhere.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) return std::nullopt;
    const auto text = files.Read(std::string("sys/class/net/").append(name).append("/speed"));
    return text ? ParseLinkSpeed(*text) : std::nullopt;
}

}  // namespace varnholt

#include "sources/linux/device/link_speed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "link_folder.h"

namespace varnholt {
namespace {

// Reads the few bytes of a sysfs attribute once: its text is written whole
// by the first read. A file that is no regular file is not read.
std::optional<std::string> ReadAttribute(int fd) {
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> text;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char buffer[64];
        ssize_t got;
        do {
            got = ::read(fd, buffer, sizeof buffer);
        } while (got < 0 && errno == EINTR);
        if (got >= 0) text.emplace(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

}  // namespace

std::optional<std::uint64_t> MegabitsAsBitsPerSecond(std::uint64_t megabits) {
    constexpr std::uint64_t kMostMegabits = 1'000'000'000;
    if (megabits > kMostMegabits) return std::nullopt;
    return megabits * 1'000'000u;
}

std::optional<std::uint64_t> ParseLinkSpeed(std::string_view text) {
    const auto megabits = DecimalText<std::int64_t>(Trimmed(text));
    if (!megabits || *megabits < 0) return std::nullopt;
    return MegabitsAsBitsPerSecond(static_cast<std::uint64_t>(*megabits));
}

LinkSpeeds::LinkSpeeds(const RootFiles& files)
    : folder_(::open(files.Path("sys/class/net").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

LinkSpeeds::~LinkSpeeds() {
    if (folder_ >= 0) ::close(folder_);
}

std::optional<std::uint64_t> LinkSpeeds::Of(std::string_view name) const {
    if (folder_ < 0 || !IsLinkFolderName(name)) return std::nullopt;
    const std::string path = std::string(name).append("/speed");
    // Not blocking on a FIFO nor taking a terminal, should a root that tests
    // lay out hold one there.
    const auto text = ReadAttribute(::openat(folder_, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return text ? ParseLinkSpeed(*text) : std::nullopt;
}

}  // namespace varnholt

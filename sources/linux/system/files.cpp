/*
 * Reads files, folder listings, file times and link targets below one root folder, and parses the
 * words, assignments and IP addresses found in their text. Read and ReadTail both open through
 * OpenRegularFile and pass the descriptor to ReadAndClose, which owns it from then on. A failed
 * read or listing comes back as an empty optional or list, so callers can carry on. Parsers that
 * return a string_view point into the caller's text, which has to outlive them; the address
 * parsers return strings of their own.
 */
#include "sources/linux/system/files.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/text.h"

namespace varnholt {

// Stripping every trailing slash turns "/" into "", so Path can add exactly one: "/" with "run"
// gives "/run", and "/tmp/t/" gives "/tmp/t/run".
RootFiles::RootFiles(std::string root) : root_(std::move(root)) {
    while (!root_.empty() && root_.back() == '/') root_.pop_back();
}

// An empty `relative` gives the root folder with a trailing slash, the form in which PidFileOfRoot
// looks at the root's owner.
std::string RootFiles::Path(std::string_view relative) const {
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    std::string path;
    path.reserve(root_.size() + 1 + relative.size());
    path.append(root_).push_back('/');
    path.append(relative);
    return path;
}

namespace {

// Opens a regular file for reading, or returns -1. Opening a FIFO would block
// and opening a device can act on it, so both are refused before the open;
// the check after it covers a file swapped in meanwhile.
int OpenRegularFile(const std::string& path, struct stat& info) {
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    // O_NONBLOCK keeps the open from hanging if a FIFO was swapped in after the stat, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    // This refills `info` from the opened file, so the size ReadTail works with belongs to the
    // descriptor and not to whatever the path named earlier.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What `fd` holds from its current position, at most `limit` bytes; closes
// `fd`. Where there is more, the text ends with the last line break within
// the limit: a line that the limit cuts is never handed on, since its cut
// form may read as something else ("192.0.2.12" of "192.0.2.123").
std::optional<std::string> ReadAndClose(int fd, std::size_t limit) {
    std::string text;
    // Most state files are far below one page; sysfs files never exceed it.
    // One byte over the limit tells whether there is more.
    text.resize(std::min<std::size_t>(limit + 1, 4096));
    std::size_t used = 0;
    bool failed = false;
    while (used <= limit) {
        // The buffer doubles but stops at limit + 1: for a limit of 10000 it grows from 4096 to
        // 8192 to 10001. While the loop runs there is thus room left, and a read of 0 bytes means
        // the end of the file, not a full buffer.
        if (used == text.size()) text.resize(std::min(limit + 1, text.size() * 2));
        const ssize_t got = ::read(fd, text.data() + used, text.size() - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed = true;
        if (got <= 0) break;
        used += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // An error part-way discards what was read before it, so a caller never takes a fragment for
    // the whole.
    if (failed) return std::nullopt;
    if (used > limit) {
        // With a limit of 8, "abc\ndefgh\n" is searched as "abc\ndefg"; the break at 3 keeps 4
        // bytes, "abc\n". Without a break the result is an empty string, which still counts as a
        // successful read.
        const std::size_t lastBreak = std::string_view(text.data(), limit).rfind('\n');
        used = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
    }
    text.resize(used);
    return text;
}

}  // namespace

std::optional<std::string> RootFiles::Read(std::string_view relative, std::size_t limit) const {
    struct stat info {};
    const int fd = OpenRegularFile(Path(relative), info);
    if (fd < 0) return std::nullopt;
    return ReadAndClose(fd, limit);
}

std::optional<std::string> RootFiles::ReadTail(std::string_view relative, std::size_t limit, bool& cut) const {
    cut = false;
    struct stat info {};
    const int fd = OpenRegularFile(Path(relative), info);
    if (fd < 0) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > limit) {
        // For 1000 bytes and a limit of 300, reading starts at offset 700. `cut` is set only once
        // the seek has worked.
        if (::lseek(fd, static_cast<off_t>(size - limit), SEEK_SET) < 0) {
            ::close(fd);
            return std::nullopt;
        }
        cut = true;
    }
    return ReadAndClose(fd, limit);
}

std::vector<std::string> RootFiles::List(std::string_view relative) const {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(Path(relative).c_str()), ::closedir);
    if (!folder) return names;
    while (const dirent* entry = ::readdir(folder.get())) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // The name is copied because a later readdir may overwrite the entry. Names stay in the
        // order the system gives them, unsorted.
        names.emplace_back(name);
    }
    return names;
}

void RootFiles::ReadIndexedFiles(std::string_view relative, const std::function<bool(std::uint32_t)>& wanted,
                                 const std::function<void(std::uint32_t, const std::string&)>& found) const {
    const std::string folder = std::string(relative) + '/';
    for (const std::string& entry : List(relative)) {
        const auto index = IndexFromName(entry);
        // `wanted` is asked before the file is opened, so a refused index costs no read. A file
        // that vanishes after the listing is skipped.
        if (!index || !wanted(*index)) continue;
        if (auto text = Read(folder + entry)) found(*index, *text);
    }
}

std::optional<std::uint32_t> IndexFromName(std::string_view name) {
    std::uint32_t index = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), index);
    // The number must fill the whole name: "3.tmp" stops at the dot, and 4294967296 overflows 32
    // bits. Leading zeros pass, so "03" gives 3.
    if (error != std::errc() || end != name.data() + name.size() || index == 0) return std::nullopt;
    return index;
}

std::string RootFiles::WhyUnreadable(std::string_view relative) const {
    if (::access(Path(relative).c_str(), R_OK) == 0) return {};
    return std::strerror(errno);
}

std::optional<std::int64_t> RootFiles::ModifiedSeconds(std::string_view relative) const {
    struct stat info {};
    if (::stat(Path(relative).c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::int64_t>(info.st_mtime);
}

std::string RootFiles::LinkTargetName(std::string_view relative) const {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(Path(relative).c_str(), target, sizeof target);
    if (length <= 0) return {};
    // readlink writes no terminator, so only `length` bounds the text. "../../net/eth0/" loses its
    // trailing slash and gives "eth0".
    std::string_view text(target, static_cast<std::size_t>(length));
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    const std::size_t slash = text.rfind('/');
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::optional<std::string_view> NameBetween(std::string_view name, std::string_view prefix, std::string_view suffix) {
    // The length test also refuses overlaps: "aba" does not match prefix "ab" with suffix "ba". It
    // keeps the subtractions below from wrapping, too.
    if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix) {
        return std::nullopt;
    }
    return name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
}

bool SplitAssignment(std::string_view line, std::string_view& key, std::string_view& value) {
    // The first '=' splits, so "A=b=c" gives "A" and "b=c". An empty value is accepted.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    key = Trimmed(line.substr(0, equals));
    value = Trimmed(line.substr(equals + 1));
    return !key.empty();
}

std::optional<std::string> Ipv4Text(std::string_view text) {
    text = text.substr(0, text.find_first_of(":#%"));
    // The longest dotted form is 15 characters.
    if (text.empty() || text.size() > 15) return std::nullopt;
    // inet_pton needs a terminated string, which a view does not promise; 15 characters and the
    // terminator fill the array.
    char copy[16];
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    in_addr address{};
    if (::inet_pton(AF_INET, copy, &address) != 1) return std::nullopt;
    // inet_pton stores network byte order, hence the conversion to a host number first.
    return DottedIpv4(ntohl(address.s_addr));
}

std::optional<std::string> Ipv6Text(std::string_view text) {
    // The cuts go from the outside in: "[fe80::1%2]:53#dns.example" loses the server name, then
    // brackets and port, then the zone, leaving "fe80::1". A port needs the brackets, since a bare
    // colon is part of the address.
    text = text.substr(0, text.find('#'));
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        text = text.substr(1, close - 1);
    }
    return CanonicalIpv6(text.substr(0, text.find('%')));
}

std::optional<std::string> CanonicalIpv6(std::string_view text) {
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    char copy[INET6_ADDRSTRLEN];
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    in6_addr address{};
    if (::inet_pton(AF_INET6, copy, &address) != 1) return std::nullopt;
    char canonical[INET6_ADDRSTRLEN];
    // Writing the parsed bytes back gives different spellings one form: "2001:DB8:0:0::1" becomes
    // "2001:db8::1".
    if (::inet_ntop(AF_INET6, &address, canonical, sizeof canonical) == nullptr) return std::nullopt;
    return std::string(canonical);
}

std::vector<std::string_view> ListWords(std::string_view text) {
    std::vector<std::string_view> words;
    while (!text.empty()) {
        // Runs of separators are skipped together, so "a, b,,c" gives three words and no empty
        // ones.
        const std::size_t start = text.find_first_not_of(" \t,");
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        const std::size_t end = text.find_first_of(" \t,");
        words.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end);
    }
    return words;
}

namespace {

// The words of `text` (ListWords) that `read` takes, in order.
template <typename Read>
std::vector<std::string> AddressList(std::string_view text, Read read) {
    std::vector<std::string> list;
    for (const std::string_view word : ListWords(text)) {
        if (auto address = read(word)) list.push_back(std::move(*address));
    }
    return list;
}

}  // namespace

// Words of the other family are dropped, so one mixed list can go through both functions.
// Duplicates stay.
std::vector<std::string> Ipv4List(std::string_view text) { return AddressList(text, Ipv4Text); }

std::vector<std::string> Ipv6List(std::string_view text) { return AddressList(text, Ipv6Text); }

}  // namespace varnholt

// Reading the small state files that the Linux adapter source looks at, all
// below one root folder so that tests can lay out a system of their own.
// Every reader tolerates missing, unreadable or oversized files: the caller
// gets nothing (or the whole lines within a size limit) and carries on.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt {

class RootFiles {
public:
    // `root` is the folder that stands for "/"; "/" itself reads the system.
    explicit RootFiles(std::string root);

    // The path of `relative` ("run/udev/data") below the root.
    std::string Path(std::string_view relative) const;

    // The text of a file, or nothing when it cannot be read. Anything but a
    // regular file (a FIFO, a device) counts as unreadable. Of a file longer
    // than `limit` only the lines that end within its first `limit` bytes
    // are given: a line cut by the limit is left out.
    std::optional<std::string> Read(std::string_view relative, std::size_t limit = kFileLimit) const;

    // The last `limit` bytes of a file, or nothing when it cannot be read;
    // `cut` tells whether the file was longer, so the text starts mid-way.
    // A file that grows while it is read ends at its last whole line.
    std::optional<std::string> ReadTail(std::string_view relative, std::size_t limit, bool& cut) const;

    // The names in a folder (without "." and ".."); empty when it cannot be
    // listed. Listing a folder once is much cheaper than probing one path
    // per interface, most of which do not exist.
    std::vector<std::string> List(std::string_view relative) const;

    // Reads each file of the folder `relative` whose name is an interface
    // index (decimal, not 0) that `wanted` accepts, and hands its text to
    // `found`. State folders of systemd and NetworkManager are laid out so.
    void ReadIndexedFiles(std::string_view relative, const std::function<bool(std::uint32_t index)>& wanted,
                          const std::function<void(std::uint32_t index, const std::string& text)>& found) const;

    // When a file was last written, in seconds since 1970-01-01 UTC, or
    // nothing when it cannot be looked at.
    std::optional<std::int64_t> ModifiedSeconds(std::string_view relative) const;

    // Why a file cannot be read ("Permission denied"), or "" when it can:
    // for people, after Read gave nothing.
    std::string WhyUnreadable(std::string_view relative) const;

    // The last path element of where a symbolic link points, or "".
    std::string LinkTargetName(std::string_view relative) const;

    // Far above any state file or resolv.conf a system writes; it only
    // keeps a runaway file from taking the memory.
    static constexpr std::size_t kFileLimit = 1024 * 1024;

private:
    std::string root_;  // without trailing '/'; "" for the system root
};

// Calls `line(text)` for every line of `text`, without its line break.
template <typename LineFn>
void ForEachLine(std::string_view text, LineFn line) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view current = text.substr(0, end);
        if (!current.empty() && current.back() == '\r') current.remove_suffix(1);
        line(current);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// The interface index that a file is named by ("3"), or nothing.
std::optional<std::uint32_t> IndexFromName(std::string_view name);

// `text` without leading and trailing blanks.
std::string_view Trimmed(std::string_view text);

// What a file name holds between `prefix` and `suffix` ("udhcpc.eth0.pid"
// between "udhcpc." and ".pid": "eth0"), or nothing when it does not start
// with the one, end with the other and hold something between them.
std::optional<std::string_view> NameBetween(std::string_view name, std::string_view prefix, std::string_view suffix);

// The key and value of a "KEY=VALUE" line, both trimmed; false when the
// line has no '=' or no key.
bool SplitAssignment(std::string_view line, std::string_view& key, std::string_view& value);

// Calls `assignment(section, key, value)` for each KEY=VALUE line of an
// ini-style file (systemd units, NetworkManager keyfiles and device states),
// `section` the last "[...]" line before it; comments start with '#' or
// ';'.
template <typename AssignmentFn>
void ForEachAssignment(std::string_view text, AssignmentFn assignment) {
    std::string_view section;
    ForEachLine(text, [&](std::string_view line) {
        line = Trimmed(line);
        if (line.empty() || line.front() == '#' || line.front() == ';') return;
        if (line.front() == '[') {
            section = line;
            return;
        }
        std::string_view key, value;
        if (SplitAssignment(line, key, value)) assignment(section, key, value);
    });
}

// The decimal number that is the whole of `text`, or nothing.
template <typename Number>
std::optional<Number> DecimalText(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The dotted IPv4 form of `text` ("192.0.2.1") when it is one, else nothing.
// Accepts what resolver and lease files add after an address: a port
// ("1.2.3.4:53"), a server name ("1.2.3.4#dns.example") or a zone ("%2").
std::optional<std::string> Ipv4Text(std::string_view text);

// Splits `text` at blanks and commas and keeps the IPv4 addresses in order.
std::vector<std::string> Ipv4List(std::string_view text);

// The words of `text` separated by blanks and commas, as lists of addresses
// and options are written in lease and configuration files.
std::vector<std::string_view> ListWords(std::string_view text);

// The IPv6 form of `text` ("2001:db8::1", as inet_ntop writes it) when the
// whole of `text` is an IPv6 address as inet_pton reads it, else nothing.
std::optional<std::string> CanonicalIpv6(std::string_view text);

// The IPv6 form of `text` ("2001:db8::1", as inet_ntop writes it) when it is
// one, else nothing. Accepts the same additions as Ipv4Text: a port, with
// the address in brackets ("[2001:db8::1]:53"), a server name or a zone,
// which is dropped (the address is the link's own).
std::optional<std::string> Ipv6Text(std::string_view text);

// Splits `text` at blanks and commas and keeps the IPv6 addresses in order.
std::vector<std::string> Ipv6List(std::string_view text);

}  // namespace varnholt

#include "sources/linux/leases.h"

#include <sys/stat.h>

#include <algorithm>

namespace varnholt {
namespace {

// dhclient's lease database grows with every renewal; more is never read.
constexpr std::size_t kLeaseDatabaseLimit = 1024 * 1024;

// Where the first whole lease block begins in `text`, a window that starts
// mid-way through a database: at a line that opens one ("lease {"), after
// the window's first line, which may be cut. Matching whole lines only, the
// rest of a cut block is skipped even where a string in it reads "lease {".
std::size_t FirstBlockLine(std::string_view text) {
    for (std::size_t line = text.find('\n'); line != std::string_view::npos; line = text.find('\n', line)) {
        ++line;
        std::string_view rest = text.substr(line);
        rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
        if (rest.substr(0, 5) != "lease") continue;
        rest.remove_prefix(5);
        rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
        if (!rest.empty() && rest.front() == '{') return line;
    }
    return text.size();
}

// A dhclient lease database. Its last block is the current lease, so one
// over the limit is read from its end, starting at the first whole block.
std::optional<std::string> ReadDhclientDatabase(const RootFiles& files, const std::string& path) {
    bool cut = false;
    auto text = files.ReadTail(path, kLeaseDatabaseLimit, cut);
    if (text && cut) text->erase(0, FirstBlockLine(*text));
    return text;
}

// Adds what `more` knows and `into` does not yet.
void Merge(LeaseInfo& into, const LeaseInfo& more) {
    if (!more.found) return;
    into.found = true;
    if (into.server.empty()) into.server = more.server;
    if (into.dns.empty()) into.dns = more.dns;
}

// The key and value of a "KEY=VALUE" line, both trimmed.
bool SplitAssignment(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    key = Trimmed(line.substr(0, equals));
    value = Trimmed(line.substr(equals + 1));
    return !key.empty();
}

// Where the string that opens at `text[open]` ('"') closes: dhclient writes
// '"' and '\\' inside strings as \" and \\. text.size() when it does not.
std::size_t ClosingQuote(std::string_view text, std::size_t open) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i;
        }
    }
    return text.size();
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the escape of a dhclient string that starts after the backslash at
// `quoted[i]`, appends what it stands for to `text` and leaves `i` on its
// last character: \t, \r, \n, \b; \ooo in octal (first digit 0 to 3); \xh
// or \xhh in hexadecimal; a backslash before any other character stands for
// that character.
void AppendEscape(std::string_view quoted, std::size_t& i, std::string& text) {
    const char c = quoted[i];
    const auto more = [&](int base, int& value) {
        const char next = i + 1 < quoted.size() ? quoted[i + 1] : '\0';
        const int digit = HexDigitValue(next);
        if (digit < 0 || digit >= base) return false;
        value = value * base + digit;
        ++i;
        return true;
    };
    int value = 0;
    if (c >= '0' && c <= '3') {
        value = c - '0';
        if (more(8, value)) more(8, value);
        text += static_cast<char>(value);
    } else if (c == 'x' && more(16, value)) {
        more(16, value);
        text += static_cast<char>(value);
    } else {
        text += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c == 'b' ? '\b' : c;
    }
}

// The text that a quoted dhclient string (without its quotes) stands for.
std::string Unescaped(std::string_view quoted) {
    std::string text;
    text.reserve(quoted.size());
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == '\\' && i + 1 < quoted.size()) {
            ++i;
            AppendEscape(quoted, i, text);
        } else {
            text += quoted[i];
        }
    }
    return text;
}

// Splits one dhclient statement ("option routers 10.0.0.1") into its words,
// honouring double quotes (a quoted word keeps its escapes). Returns at most
// `max` words.
std::vector<std::string_view> Words(std::string_view statement, std::size_t max) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < statement.size() && words.size() < max) {
        while (i < statement.size() && (statement[i] == ' ' || statement[i] == '\t' ||
                                        statement[i] == '\n' || statement[i] == '\r')) {
            ++i;
        }
        if (i >= statement.size()) break;
        if (statement[i] == '"') {
            const std::size_t end = ClosingQuote(statement, i);
            words.push_back(statement.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        const std::size_t end = statement.find_first_of(" \t\r\n", i);
        words.push_back(statement.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
        i = end == std::string_view::npos ? statement.size() : end;
    }
    return words;
}

}  // namespace

LeaseInfo ParseNetworkdLease(std::string_view text) {
    LeaseInfo lease;
    ForEachLine(text, [&](std::string_view line) {
        std::string_view key, value;
        if (line.empty() || line.front() == '#' || !SplitAssignment(line, key, value)) return;
        if (key == "ADDRESS") {
            if (Ipv4Text(value)) lease.found = true;
        } else if (key == "SERVER_ADDRESS") {
            if (auto address = Ipv4Text(value)) {
                lease.server = *address;
                lease.found = true;
            }
        } else if (key == "DNS") {
            lease.dns = Ipv4List(value);
        }
    });
    return lease;
}

std::map<std::string, LeaseInfo, std::less<>> ParseDhclientLeases(std::string_view text) {
    std::map<std::string, LeaseInfo, std::less<>> leases;
    std::size_t at = 0;
    while (at < text.size()) {
        // A lease block: the word "lease" followed by "{" ... "}".
        const std::size_t word = text.find("lease", at);
        if (word == std::string_view::npos) break;
        const std::size_t open = text.find_first_not_of(" \t\r\n", word + 5);
        const bool startsWord = word == 0 || std::string_view(" \t\r\n};").find(text[word - 1]) != std::string_view::npos;
        if (open == std::string_view::npos || text[open] != '{' || !startsWord) {
            at = word + 5;
            continue;
        }
        // Statements end at ';' outside quotes; the block ends at '}'.
        std::string interface;
        LeaseInfo lease;
        lease.found = true;
        std::size_t i = open + 1;
        std::size_t statementStart = i;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"') {
                i = ClosingQuote(text, i);
                continue;
            }
            if (c != ';' && c != '}') continue;
            const auto words = Words(text.substr(statementStart, i - statementStart), 3);
            if (words.size() == 2 && words[0] == "interface") {
                interface = Unescaped(words[1]);
            } else if (words.size() == 3 && words[0] == "option") {
                const std::string_view rest = Trimmed(text.substr(statementStart, i - statementStart));
                const std::size_t valueStart = rest.find(words[1]) + words[1].size();
                const std::string_view value = rest.substr(valueStart);
                if (words[1] == "dhcp-server-identifier") {
                    if (auto address = Ipv4Text(Trimmed(value))) lease.server = *address;
                } else if (words[1] == "domain-name-servers") {
                    lease.dns = Ipv4List(value);
                }
            }
            statementStart = i + 1;
            if (c == '}') break;
        }
        if (!interface.empty()) leases[interface] = std::move(lease);
        at = i + 1;
    }
    return leases;
}

LeaseInfo ParseNetworkManagerDeviceState(std::string_view text) {
    LeaseInfo lease;
    ForEachLine(text, [&](std::string_view line) {
        std::string_view key, value;
        if (line.empty() || line.front() == '#' || line.front() == '[' ||
            !SplitAssignment(line, key, value)) {
            return;
        }
        // Keys may carry a prefix ("dhcp4.dhcp_server_identifier").
        const std::size_t dot = key.rfind('.');
        if (dot != std::string_view::npos) key.remove_prefix(dot + 1);
        if (key == "dhcp_server_identifier") {
            if (auto address = Ipv4Text(value)) {
                lease.server = *address;
                lease.found = true;
            }
        } else if (key == "domain_name_servers") {
            lease.dns = Ipv4List(value);
            lease.found = true;
        }
    });
    return lease;
}

LeaseFileName NetworkManagerLeaseFile(std::string_view fileName) {
    constexpr std::string_view kSuffix = ".lease";
    LeaseFileName result;
    if (fileName.size() <= kSuffix.size() ||
        fileName.substr(fileName.size() - kSuffix.size()) != kSuffix) {
        return result;
    }
    fileName.remove_suffix(kSuffix.size());
    LeaseFormat format = LeaseFormat::kNone;
    for (const auto& [prefix, kind] : {std::pair{std::string_view("internal-"), LeaseFormat::kNetworkd},
                                      std::pair{std::string_view("dhclient-"), LeaseFormat::kDhclient}}) {
        if (fileName.substr(0, prefix.size()) == prefix) {
            format = kind;
            fileName.remove_prefix(prefix.size());
        }
    }
    if (format == LeaseFormat::kNone) return result;
    // "<uuid>-<if>": a connection UUID is 36 characters with dashes at fixed
    // places; interface names may contain dashes themselves.
    constexpr std::size_t kUuidLength = 36;
    if (fileName.size() > kUuidLength + 1 && fileName[8] == '-' && fileName[13] == '-' &&
        fileName[18] == '-' && fileName[23] == '-' && fileName[kUuidLength] == '-') {
        fileName.remove_prefix(kUuidLength + 1);
    }
    if (fileName.empty()) return result;
    result.format = format;
    result.interface.assign(fileName);
    return result;
}

LeaseIndex::LeaseIndex(const RootFiles& files,
                       const std::vector<std::pair<std::uint32_t, std::string>>& links) {
    std::unordered_map<std::uint32_t, const std::string*> nameOf;
    std::map<std::string_view, bool, std::less<>> present;
    nameOf.reserve(links.size());
    for (const auto& [index, name] : links) {
        nameOf.emplace(index, &name);
        present.emplace(name, true);
    }

    // systemd-networkd: one file per interface index.
    const auto isLink = [&](std::uint32_t index) { return nameOf.count(index) != 0; };
    files.ReadIndexedFiles("run/systemd/netif/leases", isLink, [&](std::uint32_t index, const std::string& text) {
        Merge(byIndex_[index], ParseNetworkdLease(text));
    });

    // NetworkManager: the device state, then the lease files. Files of old
    // connections stay behind, so of several leases for one interface the
    // most recently written one counts.
    files.ReadIndexedFiles("run/NetworkManager/devices", isLink, [&](std::uint32_t index, const std::string& text) {
        Merge(byIndex_[index], ParseNetworkManagerDeviceState(text));
    });
    struct Newest {
        std::string path;
        LeaseFormat format;
        std::int64_t modified;
    };
    std::map<std::string, Newest, std::less<>> newestLease;
    for (const std::string& entry : files.List("var/lib/NetworkManager")) {
        LeaseFileName lease = NetworkManagerLeaseFile(entry);
        if (lease.format == LeaseFormat::kNone || present.count(lease.interface) == 0) continue;
        std::string path = "var/lib/NetworkManager/" + entry;
        struct stat info {};
        const std::int64_t modified = ::stat(files.Path(path).c_str(), &info) == 0 ? info.st_mtime : 0;
        auto found = newestLease.find(lease.interface);
        if (found == newestLease.end() || modified > found->second.modified) {
            newestLease[lease.interface] = Newest{std::move(path), lease.format, modified};
        }
    }
    for (const auto& [interface, lease] : newestLease) {
        if (lease.format == LeaseFormat::kNetworkd) {
            if (auto text = files.Read(lease.path, kLeaseDatabaseLimit)) {
                Merge(byName_[interface], ParseNetworkdLease(*text));
            }
        } else if (auto text = ReadDhclientDatabase(files, lease.path)) {
            // The file exists only for this interface: any lease block in it
            // tells of a lease, and the interface's own block says more.
            auto leases = ParseDhclientLeases(*text);
            if (leases.empty()) continue;
            LeaseInfo merged;
            merged.found = true;
            if (auto block = leases.find(interface); block != leases.end()) merged = block->second;
            Merge(byName_[interface], merged);
        }
    }

    // A stand-alone dhclient: every *.leases file, blocks by interface name.
    for (const std::string& entry : files.List("var/lib/dhcp")) {
        constexpr std::string_view kSuffix = ".leases";
        if (entry.size() <= kSuffix.size() ||
            std::string_view(entry).substr(entry.size() - kSuffix.size()) != kSuffix) {
            continue;
        }
        auto text = ReadDhclientDatabase(files, "var/lib/dhcp/" + entry);
        if (!text) continue;
        for (auto& [interface, lease] : ParseDhclientLeases(*text)) {
            if (present.count(interface) != 0) Merge(byName_[interface], lease);
        }
    }
}

LeaseInfo LeaseIndex::For(std::uint32_t index, std::string_view name) const {
    LeaseInfo lease;
    if (auto found = byIndex_.find(index); found != byIndex_.end()) Merge(lease, found->second);
    if (auto found = byName_.find(name); found != byName_.end()) Merge(lease, found->second);
    return lease;
}

}  // namespace varnholt

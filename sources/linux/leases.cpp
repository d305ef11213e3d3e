#include "sources/linux/leases.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "sources/linux/link_indexes.h"

namespace varnholt {
namespace {

// dhclient's lease database grows with every renewal; more is never read.
constexpr std::size_t kLeaseDatabaseLimit = 1024 * 1024;

// Where the first whole top-level statement begins in `text`, a window that
// starts mid-way through a database: the first line, after the window's
// first (which may be cut), that starts with a letter. dhclient writes its
// top-level statements ("lease {", "lease6 {", "default-duid ...;") at the
// start of a line and indents everything within a block, and its strings
// never hold a line break.
std::size_t FirstTopLevelLine(std::string_view text) {
    for (std::size_t line = text.find('\n'); line != std::string_view::npos; line = text.find('\n', line)) {
        ++line;
        if (line < text.size() && std::isalpha(static_cast<unsigned char>(text[line])) != 0) return line;
    }
    return text.size();
}

// A dhclient lease database. Its last block is the current lease, so one
// over the limit is read from its end, starting at the first whole
// top-level statement.
std::optional<std::string> ReadDhclientDatabase(const RootFiles& files, const std::string& path) {
    bool cut = false;
    auto text = files.ReadTail(path, kLeaseDatabaseLimit, cut);
    if (text && cut) text->erase(0, FirstTopLevelLine(*text));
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

// The tokens of a dhclient lease database, as dhclient's own reader splits
// it: quoted strings (escapes kept, read whole whatever they hold), the
// punctuation '{', '}' and ';', and words (runs of anything else between
// blanks). A '#' where a token would start begins a comment to the line's end.
struct LeaseToken {
    enum class Kind { kEnd, kWord, kString, kOpen, kClose, kSemicolon };
    Kind kind = Kind::kEnd;
    std::string_view text;  // a string's text between its quotes

    bool IsWord(std::string_view word) const { return kind == Kind::kWord && text == word; }
};

class LeaseTokenizer {
public:
    explicit LeaseTokenizer(std::string_view text) : text_(text) {}

    // The next token; kEnd at the end of the text.
    LeaseToken Next() {
        SkipBlanksAndComments();
        if (at_ >= text_.size()) return {};
        const char c = text_[at_];
        if (c == '"') {
            const std::size_t close = ClosingQuote(text_, at_);
            const LeaseToken token{LeaseToken::Kind::kString, text_.substr(at_ + 1, close - at_ - 1)};
            at_ = std::min(close + 1, text_.size());
            return token;
        }
        if (c == '{' || c == '}' || c == ';') {
            ++at_;
            return {c == '{' ? LeaseToken::Kind::kOpen : c == '}' ? LeaseToken::Kind::kClose : LeaseToken::Kind::kSemicolon,
                    text_.substr(at_ - 1, 1)};
        }
        const std::size_t end = std::min(text_.find_first_of(" \t\r\n{};\"", at_), text_.size());
        const LeaseToken token{LeaseToken::Kind::kWord, text_.substr(at_, end - at_)};
        at_ = end;
        return token;
    }

    // Reads past the end of a block whose '{' was the last token, blocks
    // within it included.
    void SkipBlock() {
        for (std::size_t depth = 1; depth > 0;) {
            const LeaseToken token = Next();
            if (token.kind == LeaseToken::Kind::kEnd) return;
            if (token.kind == LeaseToken::Kind::kOpen) ++depth;
            if (token.kind == LeaseToken::Kind::kClose) --depth;
        }
    }

private:
    void SkipBlanksAndComments() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '#') {
                at_ = std::min(text_.find('\n', at_), text_.size());
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++at_;
            } else {
                return;
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Takes in what one statement of an IPv4 lease block tells:
// `interface "NAME"`, `option dhcp-server-identifier ADDRESS`,
// `option domain-name-servers ADDRESS, ...`. Option values are words only.
void ReadLeaseStatement(const std::vector<LeaseToken>& statement, std::string& interface, LeaseInfo& lease) {
    if (statement.size() == 2 && statement[0].IsWord("interface")) {
        const LeaseToken& name = statement[1];
        if (name.kind == LeaseToken::Kind::kString) interface = Unescaped(name.text);
        if (name.kind == LeaseToken::Kind::kWord) interface.assign(name.text);
        return;
    }
    if (statement.size() < 3 || !statement[0].IsWord("option") || statement[1].kind != LeaseToken::Kind::kWord) return;
    std::string value;
    for (std::size_t i = 2; i < statement.size(); ++i) {
        if (statement[i].kind != LeaseToken::Kind::kWord) return;
        if (i > 2) value += ' ';
        value.append(statement[i].text);
    }
    if (statement[1].text == "dhcp-server-identifier") {
        if (auto address = Ipv4Text(value); address && statement.size() == 3) lease.server = *address;
    } else if (statement[1].text == "domain-name-servers") {
        lease.dns = Ipv4List(value);
    }
}

// Reads an IPv4 lease block whose "lease {" was the last token read, to its
// closing '}' (or the end of an unfinished file). Returns the interface it
// names, or "".
std::string ReadLeaseBlock(LeaseTokenizer& tokens, LeaseInfo& lease) {
    std::string interface;
    std::vector<LeaseToken> statement;
    for (;;) {
        const LeaseToken token = tokens.Next();
        switch (token.kind) {
        case LeaseToken::Kind::kEnd:
            return interface;
        case LeaseToken::Kind::kClose:
            ReadLeaseStatement(statement, interface, lease);
            return interface;
        case LeaseToken::Kind::kSemicolon:
            ReadLeaseStatement(statement, interface, lease);
            statement.clear();
            break;
        case LeaseToken::Kind::kOpen:
            // dhclient writes no block within a lease; such a statement is
            // nothing this reader knows.
            tokens.SkipBlock();
            statement.clear();
            break;
        default:
            statement.push_back(token);
        }
    }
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
    LeaseTokenizer tokens(text);
    // Top-level statements: only "lease { ... }" is an IPv4 lease; any other
    // block ("lease6 { ... }" of dhclient -6) is skipped whole.
    std::size_t words = 0;
    bool leaseWord = false;
    for (LeaseToken token = tokens.Next(); token.kind != LeaseToken::Kind::kEnd; token = tokens.Next()) {
        if (token.kind == LeaseToken::Kind::kOpen) {
            if (words == 1 && leaseWord) {
                LeaseInfo lease;
                lease.found = true;
                std::string interface = ReadLeaseBlock(tokens, lease);
                if (!interface.empty()) leases[std::move(interface)] = std::move(lease);
            } else {
                tokens.SkipBlock();
            }
        }
        if (token.kind == LeaseToken::Kind::kWord || token.kind == LeaseToken::Kind::kString) {
            leaseWord = words == 0 && token.IsWord("lease");
            ++words;
        } else {
            words = 0;
            leaseWord = false;
        }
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

LeaseIndex::LeaseIndex(const RootFiles& files, const std::vector<KernelLink>& links,
                       const IndexedFilesRule& indexed) {
    // The links' indexes and names, sorted to be looked up: only when a
    // file asks, since most machines have few lease files and many links
    // may have none.
    LinkIndexes indexes(links);
    std::vector<std::string_view> names;
    const auto isName = [&](std::string_view name) {
        if (names.empty()) {
            for (const KernelLink& link : links) names.push_back(link.Name());
            std::sort(names.begin(), names.end());
        }
        return std::binary_search(names.begin(), names.end(), name);
    };

    // systemd-networkd: one file per interface index.
    const auto isLink = [&](std::uint32_t index) { return indexes.Contains(index) && indexed.Read(); };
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
        if (lease.format == LeaseFormat::kNone || !isName(lease.interface)) continue;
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
            if (isName(interface)) Merge(byName_[interface], lease);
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

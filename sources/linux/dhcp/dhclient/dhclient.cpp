#include "dhclient.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/safe_text.h"
#include "sources/linux/system/processes.h"

namespace varnholt {
namespace {

// dhclient's lease database grows with every renewal; more is never read.
constexpr std::size_t kLeaseDatabaseLimit = 1024 * 1024;

// Where the first whole top-level statement begins in `text`, a window that
// starts mid-way through a database: the first line that starts with a
// letter, after a line break within the window (the window's first byte is
// the one before the part that counts, so a statement that starts right at
// that part's start is found). dhclient writes its top-level statements
// ("lease {", "lease6 {", "default-duid ...;") at the start of a line and
// indents everything within a block, and its strings never hold a line break.
std::size_t FirstTopLevelLine(std::string_view text) {
    for (std::size_t line = text.find('\n'); line != std::string_view::npos; line = text.find('\n', line)) {
        ++line;
        if (line < text.size() && std::isalpha(static_cast<unsigned char>(text[line])) != 0) return line;
    }
    return text.size();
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

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// The numbers of "A<sep>B<sep>C" (a date or a time of day), or nothing.
std::optional<std::array<unsigned, 3>> ThreeNumbers(std::string_view text, char separator) {
    std::array<unsigned, 3> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::size_t end = i + 1 < numbers.size() ? text.find(separator) : text.size();
        if (end == std::string_view::npos) return std::nullopt;
        const auto number = DecimalText<unsigned>(text.substr(0, end));
        if (!number) return std::nullopt;
        numbers[i] = *number;
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return numbers;
}

// "YYYY/MM/DD" and "HH:MM:SS" in UTC, as seconds since 1970.
std::optional<std::int64_t> UtcTime(std::string_view date, std::string_view time) {
    const auto ymd = ThreeNumbers(date, '/');
    const auto hms = ThreeNumbers(time, ':');
    if (!ymd || !hms) return std::nullopt;
    const auto [year, month, day] = *ymd;
    const auto [hour, minute, second] = *hms;
    // A leap second reads as 60.
    if (year > 99999 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

// The words of a statement after its first `skip` tokens; nothing when any
// of them is not a word.
std::optional<std::vector<std::string_view>> WordsAfter(const std::vector<LeaseToken>& statement, std::size_t skip) {
    std::vector<std::string_view> words;
    for (std::size_t i = skip; i < statement.size(); ++i) {
        if (statement[i].kind != LeaseToken::Kind::kWord) return std::nullopt;
        words.push_back(statement[i].text);
    }
    return words;
}

// Takes in what one statement of an IPv4 lease block tells:
// `interface "NAME"`, `fixed-address ADDRESS`, `expire DATE`,
// `option dhcp-server-identifier ADDRESS`, `option domain-name-servers
// ADDRESS, ...`, `option dhcp-lease-time SECONDS`, `option domain-name
// "NAME"`. Other option values are words only. Returns false for an
// `expire` statement that cannot be read.
bool ReadLeaseStatement(const std::vector<LeaseToken>& statement, std::string& interface, LeaseInfo& lease,
                        std::optional<std::uint32_t>& leaseTime) {
    if (statement.empty() || statement[0].kind != LeaseToken::Kind::kWord) return true;
    const std::string_view keyword = statement[0].text;
    if (keyword == "interface" && statement.size() == 2) {
        const LeaseToken& name = statement[1];
        if (name.kind == LeaseToken::Kind::kString) interface = Unescaped(name.text);
        if (name.kind == LeaseToken::Kind::kWord) interface.assign(name.text);
        return true;
    }
    if (keyword == "expire") {
        const auto words = WordsAfter(statement, 1);
        const auto time = words ? DhclientTime(*words) : std::nullopt;
        if (time) lease.expires = *time;
        return time.has_value();
    }
    if (keyword == "fixed-address") {
        const auto address = statement.size() == 2 && statement[1].kind == LeaseToken::Kind::kWord
                                 ? Ipv4Text(statement[1].text)
                                 : std::nullopt;
        lease.address = address.value_or("");
        return true;
    }
    if (keyword != "option" || statement.size() < 3 || statement[1].kind != LeaseToken::Kind::kWord) return true;
    // `option domain-name "example.com"`: a string as dhclient writes it,
    // unlike the other values; a bare word is taken too.
    if (statement[1].text == "domain-name" && statement.size() == 3) {
        const LeaseToken& name = statement[2];
        if (name.kind == LeaseToken::Kind::kString) lease.domain = LeaseDomainName(Unescaped(name.text));
        if (name.kind == LeaseToken::Kind::kWord) lease.domain = LeaseDomainName(name.text);
        return true;
    }
    const auto words = WordsAfter(statement, 2);
    if (!words) return true;
    std::string value;
    for (const std::string_view word : *words) value.append(value.empty() ? "" : " ").append(word);
    if (statement[1].text == "dhcp-server-identifier") {
        if (auto address = Ipv4Text(value); address && words->size() == 1) lease.server = *address;
    } else if (statement[1].text == "domain-name-servers") {
        lease.dns = Ipv4List(value);
    } else if (statement[1].text == "dhcp-lease-time" && words->size() == 1) {
        leaseTime = DecimalText<std::uint32_t>(value);
    }
    return true;
}

// Reads an IPv4 lease block whose "lease {" was the last token read, to its
// closing '}'. Gives its interface ("" for none) and lease, found only when
// the block is whole and every statement that matters could be read.
DhclientLease ReadLeaseBlock(LeaseTokenizer& tokens) {
    DhclientLease block;
    auto& [interface, lease] = block;
    bool readable = true;
    std::optional<std::uint32_t> leaseTime;
    std::vector<LeaseToken> statement;
    for (;;) {
        const LeaseToken token = tokens.Next();
        switch (token.kind) {
        case LeaseToken::Kind::kEnd:
            return {};  // cut off: whatever it had still to say is unknown
        case LeaseToken::Kind::kClose:
            readable = ReadLeaseStatement(statement, interface, lease, leaseTime) && readable;
            lease.found = readable;
            // It was obtained its lease time before it ends.
            if (lease.EndsAt() && leaseTime && lease.expires >= *leaseTime) lease.obtained = lease.expires - *leaseTime;
            return block;
        case LeaseToken::Kind::kSemicolon:
            readable = ReadLeaseStatement(statement, interface, lease, leaseTime) && readable;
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

// A stand-alone dhclient: every *.leases database, blocks by interface name.
void OfferDhclientLeases(const RootFiles& files, LeaseCandidates& candidates) {
    for (const std::string& entry : files.List("var/lib/dhcp")) {
        if (!NameBetween(entry, "", ".leases")) continue;
        const std::string path = "var/lib/dhcp/" + entry;
        auto text = ReadDhclientDatabase(files, path);
        if (!text) continue;
        const std::int64_t written = WrittenAt(files, path);
        candidates.From([&] { return "dhclient lease in " + files.Path(path); });
        for (auto& [interface, lease] : ParseDhclientLeases(*text)) {
            if (const auto index = candidates.IndexOf(interface)) {
                candidates.Offer(*index, DhcpClient::kDhclient, std::move(lease), written);
            }
        }
    }
}

// Marks the links that a live dhclient process serves, by its pid file in
// run/ or run/NetworkManager/ (proc/PID/comm must read "dhclient").
void MarkRunningDhclients(const RootFiles& files, LeaseCandidates& candidates) {
    // ifupdown's and a hand-started dhclient's, and NetworkManager's
    // dhclient plugin's.
    for (const std::string_view folder : {"run", "run/NetworkManager"}) {
        for (const std::string& entry : files.List(folder)) {
            const std::string interface = DhclientPidFileInterface(entry);
            const auto index = interface.empty() ? std::nullopt : candidates.IndexOf(interface);
            const std::string path = std::string(folder) + '/' + entry;
            if (index && PidFileNamesLiveProcess(files, path, {"dhclient"})) {
                candidates.From([&] { return "dhclient's pid file " + files.Path(path) + " (a live dhclient)"; });
                candidates.RunsDhcp(*index, DhcpClient::kDhclient);
            }
        }
    }
}

}  // namespace

std::optional<std::int64_t> DhclientTime(const std::vector<std::string_view>& words) {
    if (words.size() == 1 && words[0] == "never") return LeaseInfo::kNever;
    if (words.size() == 2 && words[0] == "epoch") return DecimalText<std::int64_t>(words[1]);
    if (words.size() == 3 && DecimalText<unsigned>(words[0]).value_or(7) < 7) return UtcTime(words[1], words[2]);
    return std::nullopt;
}

std::vector<DhclientLease> ParseDhclientLeases(std::string_view text) {
    std::vector<DhclientLease> leases;
    LeaseTokenizer tokens(text);
    // Top-level statements: only "lease { ... }" is an IPv4 lease; any other
    // block ("lease6 { ... }" of dhclient -6) is skipped whole.
    std::size_t words = 0;
    bool leaseWord = false;
    for (LeaseToken token = tokens.Next(); token.kind != LeaseToken::Kind::kEnd; token = tokens.Next()) {
        if (token.kind == LeaseToken::Kind::kOpen) {
            if (words == 1 && leaseWord) {
                DhclientLease block = ReadLeaseBlock(tokens);
                if (block.second.found) leases.push_back(std::move(block));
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

std::optional<std::string> ReadDhclientDatabase(const RootFiles& files, std::string_view path) {
    // One byte more than the window, to see whether the window starts a line.
    bool cut = false;
    auto text = files.ReadTail(path, kLeaseDatabaseLimit + 1, cut);
    if (text && cut) text->erase(0, FirstTopLevelLine(*text));
    return text;
}

std::string DhclientPidFileInterface(std::string_view fileName) {
    for (const std::string_view prefix : {"dhclient.", "dhclient-"}) {
        if (const auto interface = NameBetween(fileName, prefix, ".pid")) return std::string(*interface);
    }
    return {};
}

void ReadDhclient(const RootFiles& files, LeaseCandidates& candidates) {
    OfferDhclientLeases(files, candidates);
    MarkRunningDhclients(files, candidates);
}

}  // namespace varnholt

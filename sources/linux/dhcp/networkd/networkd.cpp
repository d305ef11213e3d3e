/*
 * Turns the files systemd-networkd leaves under run/systemd/netif into lease offers, DHCP marks
 * and name server settings for each link. The work falls into two passes: OfferNetworkdLeases
 * hands over the lease files, and MarkNetworkdDhcpLinks later follows each link state to its
 * .network files and drop-ins. The second pass belongs after the lease offers, because it asks the
 * candidates which links are already known to use DHCP and puts the bus question only for the
 * others. The parsers work on text alone and keep no state; files and bus are touched only by the
 * functions that take a RootFiles.
 */
#include "networkd.h"

#include <map>

#include "sources/linux/system/users.h"

namespace varnholt {
namespace {

// systemd's boolean words.
std::optional<bool> SystemdBoolean(std::string_view word) {
    for (const std::string_view yes : {"1", "yes", "y", "true", "t", "on"}) {
        if (word == yes) return true;
    }
    for (const std::string_view no : {"0", "no", "n", "false", "f", "off"}) {
        if (word == no) return false;
    }
    return std::nullopt;
}

// Splits a value at blanks, each part without the quotes around it.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (c == '"') continue;
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string has unspecified content, so it is emptied before the next word
            // is built.
            word.clear();
        } else {
            word += c;
        }
    }
    // Only non-empty words are stored, which lets callers look at a word's first character without
    // a check.
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// The microseconds of one unit of a systemd time span, or 0 for none.
std::int64_t TimeSpanUnit(std::string_view unit) {
    constexpr std::int64_t kSecond = 1000000, kDay = 86400 * kSecond;
    struct Unit {
        std::string_view name;
        std::int64_t micros;
    };
    // Names are compared with case: "m" is a minute, "M" a month. The empty name is what gives a
    // bare number its seconds.
    static constexpr Unit kUnits[] = {
        {"", kSecond},           {"s", kSecond},         {"sec", kSecond},        {"second", kSecond},
        {"seconds", kSecond},    {"m", 60 * kSecond},    {"min", 60 * kSecond},   {"minute", 60 * kSecond},
        {"minutes", 60 * kSecond}, {"h", 3600 * kSecond}, {"hr", 3600 * kSecond}, {"hour", 3600 * kSecond},
        {"hours", 3600 * kSecond}, {"d", kDay},           {"day", kDay},          {"days", kDay},
        {"w", 7 * kDay},         {"week", 7 * kDay},     {"weeks", 7 * kDay},
        // systemd's month and year: 30.44 and 365.25 days.
        {"M", 2629800 * kSecond}, {"month", 2629800 * kSecond}, {"months", 2629800 * kSecond},
        {"y", 31557600 * kSecond}, {"year", 31557600 * kSecond}, {"years", 31557600 * kSecond},
        {"ms", 1000},            {"msec", 1000},         {"us", 1},               {"usec", 1},
    };
    for (const Unit& known : kUnits) {
        if (known.name == unit) return known.micros;
    }
    return 0;
}

// A systemd time span in whole seconds ("1h 30min", "90", "2.5s"), or
// nothing: parts of a number and a unit (seconds without one), blanks
// between them allowed.
std::optional<std::int64_t> TimeSpanSeconds(std::string_view text) {
    std::int64_t micros = 0;
    bool any = false;
    std::size_t at = 0;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    // Each round takes one number with its unit and adds it up in microseconds. "1h 30min" gives
    // 3600000000 + 1800000000 = 5400000000, so 5400 seconds.
    while (true) {
        while (at < text.size() && isBlank(text[at])) ++at;
        if (at == text.size()) break;
        const std::size_t number = at;
        while (at < text.size() && isDigit(text[at])) ++at;
        const auto whole = DecimalText<std::int64_t>(text.substr(number, at - number));
        if (!whole) return std::nullopt;
        std::string_view fraction;
        if (at < text.size() && text[at] == '.') {
            const std::size_t start = ++at;
            while (at < text.size() && isDigit(text[at])) ++at;
            fraction = text.substr(start, at - start);
        }
        while (at < text.size() && isBlank(text[at])) ++at;
        // A unit ends at a blank or a digit, so "1h30min" reads like "1h 30min".
        const std::size_t unitStart = at;
        while (at < text.size() && !isDigit(text[at]) && !isBlank(text[at])) ++at;
        const std::int64_t unit = TimeSpanUnit(text.substr(unitStart, at - unitStart));
        // One part that cannot be read voids the whole span, as a sum without it would end the
        // lease too early.
        if (unit == 0) return std::nullopt;
        std::int64_t part = 0;
        if (__builtin_mul_overflow(*whole, unit, &part) || __builtin_add_overflow(micros, part, &micros)) {
            return std::nullopt;
        }
        // The first digits of the fraction, enough for a microsecond.
        std::int64_t scale = unit;
        // "2.5s" arrives here with 2000000; the digit 5 adds 5 * 100000, which makes 2500000.
        for (const char digit : fraction.substr(0, 12)) {
            scale /= 10;
            micros += (digit - '0') * scale;
        }
        any = true;
    }
    if (!any) return std::nullopt;
    // Rounds down: 2500000 gives 2, and "500ms" gives 0.
    return micros / 1000000;
}

}  // namespace

std::optional<std::int64_t> NetworkdLifetime(std::string_view value) {
    if (value == "infinity") return LeaseInfo::kNever;
    // systemd 252's lease time, as the server gave it: all ones is infinite.
    if (DecimalText<std::uint32_t>(value) == 0xFFFFFFFFu) return LeaseInfo::kNever;
    // A span is the last form tried: it would take 4294967295 for a plain count of seconds, about
    // 136 years, instead of an endless lease.
    return TimeSpanSeconds(value);
}

LeaseInfo ParseNetworkdLease(std::string_view text, std::int64_t written) {
    LeaseInfo lease;
    bool readable = true;
    ForEachAssignment(text, [&](std::string_view, std::string_view key, std::string_view value) {
        if (key == "ADDRESS") {
            if (auto address = Ipv4Text(value)) {
                lease.address = *address;
                lease.found = true;
            }
        } else if (key == "SERVER_ADDRESS") {
            if (auto address = Ipv4Text(value)) lease.server = *address;
        } else if (key == "DNS") {
            lease.dns = Ipv4List(value);
        } else if (key == "DOMAINNAME") {
            lease.domain = LeaseDomainName(value);
        } else if (key == "LIFETIME") {
            const auto lifetime = NetworkdLifetime(value);
            readable = readable && lifetime.has_value();
            // An optional that holds nothing equals no value, so an unreadable lifetime passes
            // both branches and leaves expires alone.
            if (lifetime == LeaseInfo::kNever) {
                lease.expires = LeaseInfo::kNever;
            } else if (lifetime) {
                // A file written at 1700000000 with LIFETIME=1h ends at 1700003600.
                lease.expires = written + *lifetime;
            }
        }
    });
    // The empty lease also takes back a found that ADDRESS= has set.
    if (!readable) return LeaseInfo{};
    return lease;
}

std::vector<std::string> NetworkdNetworkFiles(std::string_view linkState) {
    std::string file;
    std::vector<std::string> dropIns;
    ForEachAssignment(linkState, [&](std::string_view, std::string_view key, std::string_view value) {
        if (key == "NETWORK_FILE") file.assign(value);
        if (key == "NETWORK_FILE_DROPINS") dropIns = Words(value);
    });
    // Tested only after the whole state is read, as the two keys may come in either order. Without
    // an absolute main file the drop-ins do not count either.
    if (file.empty() || file.front() != '/') return {};
    // The main file goes first: callers apply the list in order and let later files override
    // earlier ones.
    std::vector<std::string> files{file};
    for (std::string& dropIn : dropIns) {
        if (dropIn.front() == '/') files.push_back(std::move(dropIn));
    }
    return files;
}

std::optional<bool> NetworkdDhcpV4(std::string_view networkFile) {
    // The last readable DHCP= wins: "yes" and then "ipv6" gives false. A word that is neither
    // leaves the earlier answer in place.
    std::optional<bool> dhcp;
    ForEachAssignment(networkFile, [&](std::string_view section, std::string_view key, std::string_view value) {
        if (section != "[Network]" || key != "DHCP") return;
        if (value == "ipv4") {
            dhcp = true;
        } else if (value == "ipv6") {
            dhcp = false;
        } else if (const auto on = SystemdBoolean(value)) {
            dhcp = on;
        }
    });
    return dhcp;
}

void ApplyNetworkdDns(std::string_view networkFile, ManagerDns& dns) {
    ForEachAssignment(networkFile, [&](std::string_view section, std::string_view key, std::string_view value) {
        if ((section == "[DHCPv4]" || section == "[DHCP]") && key == "UseDNS") {
            if (const auto use = SystemdBoolean(value)) dns.takesLeaseDns = *use;
        } else if (section == "[Network]" && key == "DNS") {
            // dns carries over from file to file, so an empty DNS= in a drop-in also drops the
            // main file's servers.
            if (value.empty()) dns.servers.clear();
            for (std::string& server : Ipv4List(value)) dns.servers.push_back(std::move(server));
        }
    });
}

void OfferNetworkdLeases(const RootFiles& files, LeaseCandidates& candidates,
                         const std::function<bool(std::uint32_t)>& isLink) {
    const std::string folder = "run/systemd/netif/leases";
    files.ReadIndexedFiles(folder, isLink, [&](std::uint32_t index, const std::string& text) {
        const std::string path = folder + '/' + std::to_string(index);
        // The write time does two jobs: LIFETIME= counts from it, and it goes along with the
        // offer.
        const std::int64_t written = WrittenAt(files, path);
        candidates.From([&] { return "systemd-networkd lease in " + files.Path(path); });
        candidates.Offer(index, DhcpClient::kNetworkd, ParseNetworkdLease(text, written), written);
    });
}


bool NetworkdRuns(const RootFiles& files, SystemBus& bus) {
    const auto networkUser = SystemUserId(files, "systemd-network");
    return networkUser ? bus.OwnedBy("org.freedesktop.network1", {0, *networkUser})
                       : bus.OwnedBy("org.freedesktop.network1", {0});
}

ManagerDnsByLink MarkNetworkdDhcpLinks(const RootFiles& files, LeaseCandidates& candidates,
                                       const std::function<bool(std::uint32_t)>& isLink, SystemBus& bus) {
    // Many links often share one .network file: each is read once.
    std::map<std::string, std::optional<std::string>, std::less<>> read;
    const auto text = [&](const std::string& path) -> const std::optional<std::string>& {
        // The entry is made before the read, so a file that cannot be read is remembered as such
        // and not tried again. References into a std::map stay valid as it grows, so the caller
        // may hold the result.
        auto [known, added] = read.try_emplace(path);
        if (added) known->second = files.Read(path);
        return known->second;
    };
    ManagerDnsByLink dns;
    std::vector<std::uint32_t> marked;
    files.ReadIndexedFiles("run/systemd/netif/links", isLink, [&](std::uint32_t index, const std::string& state) {
        std::optional<bool> dhcp;
        ManagerDns linkDns;
        bool managed = false;
        for (const std::string& path : NetworkdNetworkFiles(state)) {
            const auto& file = text(path);
            if (!file) continue;
            managed = true;
            // Only a file that sets DHCP= changes the answer, so a drop-in about other things
            // keeps the main file's.
            if (const auto on = NetworkdDhcpV4(*file)) dhcp = on;
            ApplyNetworkdDns(*file, linkDns);
        }
        if (managed) dns.emplace(index, std::move(linkDns));
        // A link already known to use DHCP needs no mark, and leaving it out can spare the bus
        // question.
        if (dhcp.value_or(false) && !candidates.For(index).enabled) marked.push_back(index);
    });
    // The link states stay behind when networkd stops: they count only
    // while it runs, which is asked only where they would mark a link.
    if (marked.empty()) return dns;
    const bool runs = NetworkdRuns(files, bus);
    for (const std::uint32_t index : marked) {
        const auto state = [&] { return files.Path("run/systemd/netif/links/" + std::to_string(index)); };
        if (!runs) {
            candidates.Note(index, [&] {
                return "systemd-networkd's link state " + state() +
                       ": not counted: systemd-networkd does not run (its bus name has no owner of root's or "
                       "systemd-network's)";
            });
            continue;
        }
        candidates.From([&] { return "systemd-networkd's link state " + state() + " (its .network file turns DHCPv4 on)"; });
        candidates.RunsDhcp(index, DhcpClient::kNetworkd);
    }
    return dns;
}

}  // namespace varnholt

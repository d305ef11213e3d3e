#include "dhcpcd.h"

#include <fnmatch.h>
#include <net/if_arp.h>
#include <sys/stat.h>

#include <algorithm>

#include <array>
#include <cstddef>

#include "base/text.h"
#include "sources/linux/system/files.h"
#include "sources/linux/system/processes.h"
#include "sources/linux/system/users.h"
#include "sources/linux/dns/resolver.h"

namespace varnholt {
namespace {

// Where a BOOTP message keeps what is read here.
constexpr std::size_t kOpOffset = 0, kYourAddressOffset = 16;
constexpr std::size_t kSnameOffset = 44, kSnameSize = 64;
constexpr std::size_t kFileOffset = 108, kFileSize = 128;
constexpr std::size_t kCookieOffset = 236, kOptionsOffset = 240;
constexpr std::array<std::uint8_t, 4> kMagicCookie = {99, 130, 83, 99};
constexpr std::uint8_t kBootReply = 2;

// DHCP option codes.
constexpr std::uint8_t kPad = 0, kEnd = 255;
constexpr std::uint8_t kDnsServers = 6, kDomainName = 15, kLeaseTime = 51, kOverload = 52, kMessageType = 53, kServerId = 54;
constexpr std::uint8_t kAck = 5;
constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

// A lease file is one DHCP message: 576 bytes as a rule, a few KiB at most.
constexpr std::size_t kLeaseFileLimit = 64 * 1024;

std::uint32_t BigEndian32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[i]);
    return value;
}

// The options of a message by code, each the concatenation of all its
// instances in the order they are read (long options are split so).
class Options {
public:
    // Reads the options of one field. False when one runs past its end, or
    // when `needsEnd` and the field has no end option: a cut file.
    bool Read(std::string_view field, bool needsEnd) {
        for (std::size_t at = 0; at < field.size();) {
            const auto code = static_cast<std::uint8_t>(field[at]);
            if (code == kEnd) return true;
            if (code == kPad) {
                ++at;
                continue;
            }
            if (at + 1 >= field.size()) return false;
            const std::size_t length = static_cast<std::uint8_t>(field[at + 1]);
            if (at + 2 + length > field.size()) return false;
            values_[code].append(field.substr(at + 2, length));
            present_[code] = true;
            at += 2 + length;
        }
        return !needsEnd;
    }

    bool Has(std::uint8_t code) const { return present_[code]; }
    const std::string& Value(std::uint8_t code) const { return values_[code]; }

private:
    std::array<std::string, 256> values_;
    std::array<bool, 256> present_{};
};

// The dotted addresses of a value made of 4-byte addresses, or nothing
// when its length is not a whole number of them.
std::optional<std::vector<std::string>> Addresses(std::string_view value) {
    if (value.empty() || value.size() % 4 != 0) return std::nullopt;
    std::vector<std::string> addresses;
    for (std::size_t at = 0; at < value.size(); at += 4) {
        addresses.push_back(DottedIpv4(BigEndian32(value.substr(at, 4))));
    }
    return addresses;
}

// Reads the options field, then what option 52 moves into the file and
// sname fields, in that order.
bool ReadAllOptions(std::string_view bytes, Options& options) {
    if (!options.Read(bytes.substr(kOptionsOffset), true)) return false;
    if (!options.Has(kOverload)) return true;
    const std::string& overload = options.Value(kOverload);
    if (overload.size() != 1 || overload[0] < 1 || overload[0] > 3) return false;
    const int fields = overload[0];
    if ((fields & 1) != 0 && !options.Read(bytes.substr(kFileOffset, kFileSize), false)) return false;
    if ((fields & 2) != 0 && !options.Read(bytes.substr(kSnameOffset, kSnameSize), false)) return false;
    return true;
}

// Takes in the options the lease is made of; false when one is malformed.
bool ReadLeaseOptions(const Options& options, DhcpcdLease& lease) {
    if (options.Has(kMessageType) && options.Value(kMessageType) != std::string(1, static_cast<char>(kAck))) {
        return false;
    }
    if (options.Has(kServerId)) {
        const std::string& value = options.Value(kServerId);
        if (value.size() != 4) return false;
        lease.server = DottedIpv4(BigEndian32(value));
    }
    if (options.Has(kDnsServers)) {
        auto servers = Addresses(options.Value(kDnsServers));
        if (!servers) return false;
        lease.dns = std::move(*servers);
    }
    if (options.Has(kDomainName)) lease.domain = LeaseDomainName(options.Value(kDomainName));
    if (options.Has(kLeaseTime)) {
        const std::string& value = options.Value(kLeaseTime);
        if (value.size() != 4) return false;
        const std::uint32_t seconds = BigEndian32(value);
        lease.infinite = seconds == kInfinite;
        if (!lease.infinite) lease.seconds = seconds;
    }
    return true;
}

}  // namespace

std::optional<DhcpcdLease> ParseDhcpcdLease(std::string_view bytes) {
    if (bytes.size() <= kOptionsOffset || bytes.size() > kLeaseFileLimit) return std::nullopt;
    if (static_cast<std::uint8_t>(bytes[kOpOffset]) != kBootReply) return std::nullopt;
    for (std::size_t i = 0; i < kMagicCookie.size(); ++i) {
        if (static_cast<std::uint8_t>(bytes[kCookieOffset + i]) != kMagicCookie[i]) return std::nullopt;
    }
    const std::uint32_t yourAddress = BigEndian32(bytes.substr(kYourAddressOffset, 4));
    if (yourAddress == 0) return std::nullopt;

    Options options;
    DhcpcdLease lease;
    if (!ReadAllOptions(bytes, options) || !ReadLeaseOptions(options, lease)) return std::nullopt;
    lease.address = DottedIpv4(yourAddress);
    return lease;
}

std::vector<std::string_view> DhcpcdLeaseInterfaces(std::string_view fileName) {
    std::vector<std::string_view> names;
    const auto name = NameBetween(fileName, "", ".lease");
    if (!name) return names;
    const std::string_view stem = *name;
    names.push_back(stem);
    for (std::size_t dash = stem.rfind('-'); dash != std::string_view::npos && dash > 0;
         dash = stem.rfind('-', dash - 1)) {
        names.push_back(stem.substr(0, dash));
    }
    return names;
}

std::vector<std::string_view> DhcpcdPidInterfaces(std::string_view fileName) {
    std::vector<std::string_view> names;
    const auto stem = NameBetween(fileName, "", ".pid");
    if (!stem) return names;
    // A link may itself be named "x-4": its own file comes first. "x-6.pid"
    // names only a link of that name, as IPv6-only dhcpcd names no other.
    names.push_back(*stem);
    if (const auto ipv4Only = NameBetween(*stem, "", "-4")) names.push_back(*ipv4Only);
    return names;
}

std::optional<ManagerDns> DhcpcdDns(std::string_view configuration, std::string_view name) {
    ManagerDns dns;
    bool said = false;
    // Global options come before the first block; a block ("interface
    // NAME" or "ssid NAME") lasts until the next one.
    bool applies = true;
    ForEachLine(configuration, [&](std::string_view line) {
        line = Trimmed(line.substr(0, line.find('#')));
        const std::size_t blank = line.find_first_of(" \t");
        const std::string_view keyword = line.substr(0, blank);
        const std::string_view rest = blank == std::string_view::npos ? "" : Trimmed(line.substr(blank));
        if (keyword == "interface") {
            applies = rest == name;
        } else if (keyword == "ssid") {
            applies = false;
        } else if (applies && keyword == "nooption") {
            for (const std::string_view option : ListWords(rest)) {
                if (option == "domain_name_servers") {
                    dns.takesLeaseDns = false;
                    said = true;
                }
            }
        } else if (applies && keyword == "static") {
            std::string_view key, value;
            if (SplitAssignment(rest, key, value) && key == "domain_name_servers") {
                dns.servers = Ipv4List(value);
                said = true;
            }
        }
    });
    if (!said) return std::nullopt;
    return dns;
}


std::vector<std::string> ParseDhcpcdResolvState(std::string_view text) {
    std::vector<std::string> servers;
    ForEachLine(text, [&](std::string_view line) {
        const auto word = NameserverWord(line);
        auto address = word ? Ipv4Text(Trimmed(*word)) : std::nullopt;
        if (address) servers.push_back(std::move(*address));
    });
    return servers;
}

DhcpcdConfig ParseDhcpcdConfig(std::string_view text) {
    DhcpcdConfig config;
    bool global = true;  // before the first interface or ssid block
    ForEachLine(text, [&](std::string_view line) {
        line = Trimmed(line);
        if (line.empty() || line.front() == '#') return;
        const std::size_t blank = line.find_first_of(" \t");
        const std::string_view keyword = line.substr(0, blank);
        const std::string_view value = blank == std::string_view::npos ? "" : Trimmed(line.substr(blank));
        const auto patterns = [&](std::vector<std::string>& into) {
            for (const std::string_view pattern : ListWords(value)) into.emplace_back(pattern);
        };
        if (keyword == "allowinterfaces") {
            patterns(config.allow);
        } else if (keyword == "denyinterfaces") {
            patterns(config.deny);
        } else if (keyword == "interface") {
            global = false;
            config.named.emplace_back(value);
        } else if (keyword == "ssid") {
            global = false;
        } else if (global && (keyword == "ipv6only" || keyword == "noipv4")) {
            config.ipv4 = false;
        }
    });
    return config;
}

bool DhcpcdManagerServes(const DhcpcdConfig& config, std::string_view name, std::uint16_t arpType,
                         std::string_view kind) {
    const std::string text(name);
    const auto matches = [&](const std::vector<std::string>& patterns) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&](const std::string& pattern) { return ::fnmatch(pattern.c_str(), text.c_str(), 0) == 0; });
    };
    if (!config.ipv4 || matches(config.deny)) return false;
    if (!config.allow.empty() && !matches(config.allow)) return false;
    if (std::find(config.named.begin(), config.named.end(), name) != config.named.end()) return true;
    return arpType == ARPHRD_ETHER && kind != "bridge" && kind != "tun";
}

namespace {

// etc/dhcpcd.conf, read at the first question, once.
class Configuration {
public:
    explicit Configuration(const RootFiles& files) : files_(files) {}

    const std::optional<std::string>& Text() {
        if (!read_) text_ = files_.Read("etc/dhcpcd.conf");
        read_ = true;
        return text_;
    }

private:
    const RootFiles& files_;
    bool read_ = false;
    std::optional<std::string> text_;
};

// Offers the lease of every file of var/lib/dhcpcd (`leaseFiles`) to the
// links it may be of.
void OfferLeases(const RootFiles& files, LeaseCandidates& candidates, const std::vector<std::string>& leaseFiles) {
    for (const std::string& entry : leaseFiles) {
        std::vector<std::uint32_t> indexes;
        for (std::string_view name : DhcpcdLeaseInterfaces(entry)) {
            if (auto index = candidates.IndexOf(name)) indexes.push_back(*index);
        }
        if (indexes.empty()) continue;
        // The file is read whole or not at all: a cut reply is no lease.
        const std::string path = "var/lib/dhcpcd/" + entry;
        struct stat info {};
        if (::stat(files.Path(path).c_str(), &info) != 0 || info.st_size > static_cast<off_t>(kLeaseFileLimit)) {
            continue;
        }
        candidates.From([&] { return "dhcpcd lease in " + files.Path(path); });
        const auto bytes = files.Read(path, kLeaseFileLimit);
        if (!bytes) {
            for (std::uint32_t index : indexes) {
                candidates.Note(index, [&] {
                    const std::string why = files.WhyUnreadable(path);
                    return "dhcpcd lease in " + files.Path(path) + ": cannot be read as this user" +
                           (why.empty() ? "" : " (" + why + ")");
                });
            }
        }
        if (!bytes || bytes->size() != static_cast<std::size_t>(info.st_size)) continue;
        const auto lease = ParseDhcpcdLease(*bytes);
        if (!lease) continue;
        LeaseInfo offer;
        offer.found = true;
        offer.address = lease->address;
        offer.server = lease->server;
        offer.dns = lease->dns;
        offer.domain = lease->domain;
        const std::int64_t written = info.st_mtime;
        offer.obtained = written;
        if (lease->seconds) offer.expires = written + *lease->seconds;
        if (lease->infinite) offer.expires = LeaseInfo::kNever;
        // A wireless network's file may be of either of two links whose
        // names it begins with: the lease counts only where its address is.
        for (std::uint32_t index : indexes) candidates.Offer(index, DhcpClient::kDhcpcd, offer, written);
    }
}

constexpr std::string_view kHookStates = "run/dhcpcd/hook-state/resolv.conf";

// The name servers of dhcpcd's hook state for `name`: none while it has none.
std::vector<std::string> HookStateServers(const RootFiles& files, std::string_view name) {
    const auto state = files.Read(std::string(kHookStates) + '/' + std::string(name) + ".dhcp");
    return state ? ParseDhcpcdResolvState(*state) : std::vector<std::string>{};
}

// The hook states of the links dhcpcd's manager serves, which may be every
// Ethernet link while few hold a lease: their folder is listed once and a
// link's state read only where it is listed. Where the folder lists
// nothing (it is empty, or cannot be listed though its files can be read),
// each link's state is asked for.
class ManagerHookStates {
public:
    explicit ManagerHookStates(const RootFiles& files) : files_(files), listed_(files.List(kHookStates)) {
        std::sort(listed_.begin(), listed_.end());
    }

    std::vector<std::string> ServersOf(std::string_view name) const {
        const std::string file = std::string(name) + ".dhcp";
        if (!listed_.empty() && !std::binary_search(listed_.begin(), listed_.end(), file)) return {};
        return HookStateServers(files_, name);
    }

private:
    const RootFiles& files_;
    std::vector<std::string> listed_;
};

// Root, and the user that dhcpcd's privilege separation runs it as (its
// pid file names a process of that user's), where the system has one.
std::vector<uid_t> DhcpcdUsers(const RootFiles& files) {
    std::vector<uid_t> users = {0};
    if (const auto own = SystemUserId(files, "dhcpcd")) users.push_back(*own);
    return users;
}

// Marks the links that a live dhcpcd runs IPv4 on, by the pid files of
// run/dhcpcd (`pidFiles`).
void MarkRunning(const RootFiles& files, LeaseCandidates& candidates, const std::vector<KernelLink>& links,
                 const std::function<std::string_view(const KernelLink&)>& kindOf,
                 const std::vector<std::string>& pidFiles, Configuration& configuration) {
    std::optional<std::vector<uid_t>> users;
    const auto names = [&](const std::string& pidFile) {
        if (!users) users = DhcpcdUsers(files);
        return PidFileNamesLiveProcess(files, pidFile, {"dhcpcd"}, *users);
    };
    for (const std::string& entry : pidFiles) {
        if (entry == "pid") {
            if (!names("run/dhcpcd/pid")) continue;
            const DhcpcdConfig config = ParseDhcpcdConfig(configuration.Text().value_or(""));
            candidates.From([&] {
                return "dhcpcd's manager, pid file " + files.Path("run/dhcpcd/pid") +
                       " (a live dhcpcd; etc/dhcpcd.conf lets it serve the link)";
            });
            const ManagerHookStates states(files);
            for (const KernelLink& link : links) {
                if (DhcpcdManagerServes(config, link.Name(), link.arpType, kindOf ? kindOf(link) : "")) {
                    candidates.RunsDhcp(link.index, DhcpClient::kDhcpcd, states.ServersOf(link.Name()));
                }
            }
            continue;
        }
        for (std::string_view name : DhcpcdPidInterfaces(entry)) {
            const auto index = candidates.IndexOf(name);
            if (!index || !names("run/dhcpcd/" + entry)) continue;
            candidates.From([&] { return "dhcpcd's pid file " + files.Path("run/dhcpcd/" + entry) + " (a live dhcpcd)"; });
            candidates.RunsDhcp(*index, DhcpClient::kDhcpcd, HookStateServers(files, name));
            break;
        }
    }
}

// What etc/dhcpcd.conf says of the name servers of each link that one of
// `leaseFiles` or `pidFiles` names.
ManagerDnsByLink NamedLinksDns(const LeaseCandidates& candidates, const std::vector<std::string>& leaseFiles,
                               const std::vector<std::string>& pidFiles, Configuration& configuration) {
    ManagerDnsByLink dns;
    const auto add = [&](std::string_view name) {
        const auto index = candidates.IndexOf(name);
        if (!index || dns.count(*index) != 0 || !configuration.Text()) return;
        if (auto said = DhcpcdDns(*configuration.Text(), name)) dns.emplace(*index, std::move(*said));
    };
    for (const std::string& entry : leaseFiles) {
        for (std::string_view name : DhcpcdLeaseInterfaces(entry)) add(name);
    }
    for (const std::string& entry : pidFiles) {
        for (std::string_view name : DhcpcdPidInterfaces(entry)) add(name);
    }
    return dns;
}

}  // namespace

ManagerDnsByLink ReadDhcpcd(const RootFiles& files, LeaseCandidates& candidates, const std::vector<KernelLink>& links,
                            const std::function<std::string_view(const KernelLink&)>& kindOf) {
    const std::vector<std::string> leaseFiles = files.List("var/lib/dhcpcd");
    const std::vector<std::string> pidFiles = files.List("run/dhcpcd");
    Configuration configuration(files);
    OfferLeases(files, candidates, leaseFiles);
    MarkRunning(files, candidates, links, kindOf, pidFiles, configuration);
    return NamedLinksDns(candidates, leaseFiles, pidFiles, configuration);
}

}  // namespace varnholt

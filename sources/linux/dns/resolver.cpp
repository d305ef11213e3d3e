#include "sources/linux/dns/resolver.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "base/text.h"
#include "sources/linux/kernel/link_indexes.h"

namespace varnholt {
namespace {

constexpr std::string_view kResolvedStub = "127.0.0.53";

// The C library's resolver uses this many name servers, the first ones
// that resolv.conf names.
constexpr std::size_t kMaxResolverServers = 3;

// The address of a "nameserver" line as the resolver reads it: IPv4 in any
// form inet_aton takes ("10.1" is 10.0.0.1, "0x0a.0.0.1" too) and nothing
// after it, else IPv6 (a "%zone" dropped). `text` holds no blank.
struct NameServer {
    bool valid = false;
    std::optional<std::string> ipv4, ipv6;
};
NameServer ReadNameServer(std::string_view text) {
    NameServer server;
    if (text.empty()) return server;
    const std::string copy(text);
    // inet_aton takes a trailing white space (a '\r') that the resolver,
    // which wants the address and nothing else, does not.
    const bool trailingSpace = std::any_of(copy.begin(), copy.end(), [](unsigned char c) { return std::isspace(c); });
    in_addr v4{};
    if (!trailingSpace && ::inet_aton(copy.c_str(), &v4) != 0) {
        server.valid = true;
        server.ipv4 = DottedIpv4(ntohl(v4.s_addr));
        return server;
    }
    server.ipv6 = CanonicalIpv6(text.substr(0, text.find('%')));
    server.valid = server.ipv6.has_value();
    return server;
}

// The first word of a DOMAINS= value that is a search domain.
std::string FirstSearchDomain(std::string_view value) {
    while (!value.empty()) {
        const std::size_t start = value.find_first_not_of(" \t");
        if (start == std::string_view::npos) break;
        value.remove_prefix(start);
        const std::string_view word = value.substr(0, value.find_first_of(" \t"));
        if (word.front() != '~' && word != ".") return std::string(word);
        value.remove_prefix(word.size());
    }
    return {};
}

}  // namespace

std::optional<std::string_view> NameserverWord(std::string_view line) {
    constexpr std::string_view kKeyword = "nameserver";
    if (line.substr(0, kKeyword.size()) != kKeyword || line.size() == kKeyword.size() ||
        (line[kKeyword.size()] != ' ' && line[kKeyword.size()] != '\t')) {
        return std::nullopt;
    }
    line.remove_prefix(kKeyword.size());
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    return line.substr(0, line.find_first_of(" \t"));
}

ResolvConfServers ParseResolvConfServers(std::string_view text) {
    ResolvConfServers servers;
    std::size_t counted = 0;
    while (!text.empty() && counted < kMaxResolverServers) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // The resolver reads each line as a C string: a NUL ends it. The
        // keyword starts the line and a blank follows it.
        const auto word = NameserverWord(line.substr(0, line.find('\0')));
        if (!word) continue;
        NameServer server = ReadNameServer(*word);
        if (!server.valid) continue;
        ++counted;
        if (server.ipv4) servers.ipv4.push_back(std::move(*server.ipv4));
        if (server.ipv6) servers.ipv6.push_back(std::move(*server.ipv6));
    }
    return servers;
}

ResolvedLink ParseResolvedLink(std::string_view text) {
    ResolvedLink link;
    bool haveDomains = false;
    ForEachLine(text, [&](std::string_view line) {
        for (std::string_view key : {std::string_view("SERVERS="), std::string_view("DNS=")}) {
            if (line.substr(0, key.size()) != key) continue;
            const std::string_view value = line.substr(key.size());
            if (link.ipv4.empty()) link.ipv4 = Ipv4List(value);
            if (link.ipv6.empty()) link.ipv6 = Ipv6List(value);
        }
        constexpr std::string_view kDomains = "DOMAINS=";
        if (!haveDomains && line.substr(0, kDomains.size()) == kDomains) {
            link.searchDomain = FirstSearchDomain(line.substr(kDomains.size()));
            haveDomains = !link.searchDomain.empty();
        }
    });
    return link;
}

ResolverIndex::ResolverIndex(const RootFiles& files, const std::vector<KernelLink>& links,
                             const IndexedFilesRule& indexed) {
    LinkIndexes wanted(links);
    const auto isWanted = [&](std::uint32_t index) { return wanted.Contains(index) && indexed.Read(); };
    files.ReadIndexedFiles(
        "run/systemd/resolve/netif", isWanted,
        [&](std::uint32_t index, const std::string& text) {
            // resolved keeps the file only for a link it holds itself (not
            // one of systemd-networkd's, whose state it takes from
            // networkd): its servers, even none, are the link's.
            links_.emplace(index, ParseResolvedLink(text));
        });

    if (auto text = files.Read("etc/resolv.conf")) {
        ResolvConfServers servers = ParseResolvConfServers(*text);
        system_ = std::move(servers.ipv4);
        system6_ = std::move(servers.ipv6);
        systemSource_ = "etc/resolv.conf";
    }
    const bool onlyStub = !system_.empty() && std::all_of(system_.begin(), system_.end(),
                                                          [](const std::string& s) { return s == kResolvedStub; });
    if (onlyStub) {
        if (auto upstream = files.Read("run/systemd/resolve/resolv.conf")) {
            ResolvConfServers servers = ParseResolvConfServers(*upstream);
            if (system6_.empty()) system6_ = std::move(servers.ipv6);
            if (!servers.ipv4.empty()) {
                system_ = std::move(servers.ipv4);
                systemSource_ = "run/systemd/resolve/resolv.conf";
            }
        }
    }
}

const std::vector<std::string>* ResolverIndex::LinkServers(std::uint32_t index) const {
    const auto found = links_.find(index);
    return found == links_.end() ? nullptr : &found->second.ipv4;
}

const std::vector<std::string>& ResolverIndex::Ipv6Servers(std::uint32_t index) const {
    const auto found = links_.find(index);
    return found == links_.end() ? system6_ : found->second.ipv6;
}

std::string_view ResolverIndex::SearchDomain(std::uint32_t index) const {
    const auto found = links_.find(index);
    return found == links_.end() ? std::string_view() : std::string_view(found->second.searchDomain);
}

}  // namespace varnholt

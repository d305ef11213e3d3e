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
    std::optional<std::string> ipv4;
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
    const std::string withoutZone = copy.substr(0, copy.find('%'));
    in6_addr v6{};
    server.valid = !withoutZone.empty() && ::inet_pton(AF_INET6, withoutZone.c_str(), &v6) == 1;
    return server;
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

std::vector<std::string> ParseResolvConf(std::string_view text) {
    std::vector<std::string> servers;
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
        if (server.ipv4) servers.push_back(std::move(*server.ipv4));
    }
    return servers;
}

std::vector<std::string> ParseResolvedLinkState(std::string_view text) {
    std::vector<std::string> servers;
    ForEachLine(text, [&](std::string_view line) {
        for (std::string_view key : {std::string_view("SERVERS="), std::string_view("DNS=")}) {
            if (servers.empty() && line.substr(0, key.size()) == key) {
                servers = Ipv4List(line.substr(key.size()));
            }
        }
    });
    return servers;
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
            byIndex_.emplace(index, ParseResolvedLinkState(text));
        });

    if (auto text = files.Read("etc/resolv.conf")) {
        system_ = ParseResolvConf(*text);
        systemSource_ = "etc/resolv.conf";
    }
    const bool onlyStub = !system_.empty() && std::all_of(system_.begin(), system_.end(),
                                                          [](const std::string& s) { return s == kResolvedStub; });
    if (onlyStub) {
        if (auto upstream = files.Read("run/systemd/resolve/resolv.conf")) {
            auto servers = ParseResolvConf(*upstream);
            if (!servers.empty()) {
                system_ = std::move(servers);
                systemSource_ = "run/systemd/resolve/resolv.conf";
            }
        }
    }
}

const std::vector<std::string>* ResolverIndex::LinkServers(std::uint32_t index) const {
    const auto found = byIndex_.find(index);
    return found == byIndex_.end() ? nullptr : &found->second;
}

}  // namespace varnholt

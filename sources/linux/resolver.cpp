/*
 * Collects IPv4 DNS servers from files under a root: one list per wanted interface index from
 * systemd-resolved's link state, and one system list from resolv.conf. The constructor does all
 * the reading through the two parsers; lookups afterwards only consult what it stored.
 */
#include "sources/linux/resolver.h"

#include <algorithm>
#include <unordered_set>

namespace varnholt {
namespace {

constexpr std::string_view kResolvedStub = "127.0.0.53";

}  // namespace

std::vector<std::string> ParseResolvConf(std::string_view text) {
    std::vector<std::string> servers;
    ForEachLine(text, [&](std::string_view line) {
        line = Trimmed(line);
        constexpr std::string_view kKeyword = "nameserver";
        // A bare "nameserver" or a longer word such as "nameservers" is skipped. The size test
        // must precede the indexing, which would otherwise read past the line's end.
        if (line.substr(0, kKeyword.size()) != kKeyword || line.size() == kKeyword.size() ||
            (line[kKeyword.size()] != ' ' && line[kKeyword.size()] != '\t')) {
            return;
        }
        std::string_view value = Trimmed(line.substr(kKeyword.size()));
        value = value.substr(0, value.find_first_of(" \t#;"));
        if (auto address = Ipv4Text(value)) servers.push_back(std::move(*address));
    });
    return servers;
}

std::vector<std::string> ParseResolvedLinkState(std::string_view text) {
    std::vector<std::string> servers;
    ForEachLine(text, [&](std::string_view line) {
        for (std::string_view key : {std::string_view("SERVERS="), std::string_view("DNS=")}) {
            // The first line in file order that yields a server wins, whichever key it has; an
            // empty list lets a later line try.
            if (servers.empty() && line.substr(0, key.size()) == key) {
                servers = Ipv4List(line.substr(key.size()));
            }
        }
    });
    return servers;
}

ResolverIndex::ResolverIndex(const RootFiles& files, const std::vector<std::uint32_t>& indexes) {
    const std::unordered_set<std::uint32_t> wanted(indexes.begin(), indexes.end());
    files.ReadIndexedFiles(
        "run/systemd/resolve/netif", [&](std::uint32_t index) { return wanted.count(index) != 0; },
        [&](std::uint32_t index, const std::string& text) {
            auto servers = ParseResolvedLinkState(text);
            // Links without servers get no entry, so LinkServers returns null for them, never an
            // empty list.
            if (!servers.empty()) byIndex_.emplace(index, std::move(servers));
        });

    if (auto text = files.Read("etc/resolv.conf")) system_ = ParseResolvConf(*text);
    // all_of is true for an empty list, hence the separate check.
    const bool onlyStub = !system_.empty() && std::all_of(system_.begin(), system_.end(),
                                                          [](const std::string& s) { return s == kResolvedStub; });
    if (onlyStub) {
        if (auto upstream = files.Read("run/systemd/resolve/resolv.conf")) {
            auto servers = ParseResolvConf(*upstream);
            // Without upstream servers the stub address stays.
            if (!servers.empty()) system_ = std::move(servers);
        }
    }
}

const std::vector<std::string>* ResolverIndex::LinkServers(std::uint32_t index) const {
    const auto found = byIndex_.find(index);
    return found == byIndex_.end() ? nullptr : &found->second;
}

}  // namespace varnholt

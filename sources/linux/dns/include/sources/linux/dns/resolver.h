// Which DNS servers a Linux system resolves names with: the servers that
// systemd-resolved keeps per link, and the system-wide resolv.conf.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sources/linux/system/files.h"
#include "sources/linux/system/indexed_files.h"
#include "sources/linux/kernel/netlink.h"

namespace varnholt {

// The address word of a resolv.conf "nameserver" line: "nameserver" at the
// very start of the line, then blanks, then the word up to the next blank
// (what follows it is ignored); nothing for any other line.
std::optional<std::string_view> NameserverWord(std::string_view line);

// The IPv4 name servers of a resolv.conf as the C library's resolver reads
// it: "nameserver" at the very start of a line, then blanks and the address
// (what follows it on the line is ignored), read as inet_aton reads it or as
// IPv6; of the valid entries the first three count, and of those the IPv4
// ones are returned, in order.
std::vector<std::string> ParseResolvConf(std::string_view text);

// The IPv4 servers of a systemd-resolved link state file
// (run/systemd/resolve/netif/IFINDEX): its first SERVERS= (or, of an older
// resolved, DNS=) line that names one.
std::vector<std::string> ParseResolvedLinkState(std::string_view text);

// The servers of every link and of the system, read once per snapshot.
class ResolverIndex {
public:
    // Reads the per-link files of `links` only, and none with
    // IndexedFiles::kIgnore.
    ResolverIndex(const RootFiles& files, const std::vector<KernelLink>& links,
                  const IndexedFilesRule& indexed = IndexedFiles::kRead);

    // The servers systemd-resolved holds for the link (an empty list where
    // it holds the link but no server of its own), or nullptr where it
    // does not hold the link.
    const std::vector<std::string>* LinkServers(std::uint32_t index) const;

    // etc/resolv.conf's servers; when that names only systemd-resolved's
    // local stub (127.0.0.53), the upstream servers that resolved uses.
    const std::vector<std::string>& SystemServers() const { return system_; }
    // The file SystemServers come from, below the root; "" for none.
    const std::string& SystemSource() const { return systemSource_; }

private:
    std::string systemSource_;
    std::unordered_map<std::uint32_t, std::vector<std::string>> byIndex_;
    std::vector<std::string> system_;
};

}  // namespace varnholt

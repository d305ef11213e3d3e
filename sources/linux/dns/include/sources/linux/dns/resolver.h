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

// The name servers of a resolv.conf as the C library's resolver reads it:
// "nameserver" at the very start of a line, then blanks and the address
// (what follows it on the line is ignored), read as inet_aton reads it or as
// IPv6 (a "%zone" dropped); of the valid entries the first three count, and
// of those the IPv4 ones and the IPv6 ones are returned, each in order.
struct ResolvConfServers {
    std::vector<std::string> ipv4;  // dotted
    std::vector<std::string> ipv6;  // as inet_ntop writes them
};
ResolvConfServers ParseResolvConfServers(std::string_view text);

// What a systemd-resolved link state file (run/systemd/resolve/netif/IFINDEX)
// says: of each family the servers of its first SERVERS= (or, of an older
// resolved, DNS=) line that names one, and the first search domain of its
// DOMAINS= line (route-only domains, which start with '~', are no search
// domains), or "".
struct ResolvedLink {
    std::vector<std::string> ipv4, ipv6;
    std::string searchDomain;
};
ResolvedLink ParseResolvedLink(std::string_view text);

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

    // The IPv6 servers of the link by the same rule: those systemd-resolved
    // holds for it (even none) where it holds the link, else the system's.
    const std::vector<std::string>& Ipv6Servers(std::uint32_t index) const;
    const std::vector<std::string>& SystemIpv6Servers() const { return system6_; }

    // The link's first search domain in systemd-resolved, or "".
    std::string_view SearchDomain(std::uint32_t index) const;

private:
    std::string systemSource_;
    std::unordered_map<std::uint32_t, ResolvedLink> links_;  // the links resolved holds
    std::vector<std::string> system_;
    std::vector<std::string> system6_;
};

}  // namespace varnholt

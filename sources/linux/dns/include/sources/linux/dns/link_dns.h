// Which name servers a link uses: what systemd-resolved holds for it, else
// what the link's manager configured and, where the manager takes them,
// those of its lease.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace varnholt {

// What a link's manager (systemd-networkd's .network file, NetworkManager's
// profile, dhcpcd's configuration) says of the link's name servers.
struct ManagerDns {
    // False where the manager leaves the lease's name servers unused
    // (networkd's UseDNS=no, NetworkManager's ignore-auto-dns=true, dhcpcd's
    // `nooption domain_name_servers`).
    bool takesLeaseDns = true;
    // IPv4 servers set in the configuration, used before the lease's.
    std::vector<std::string> servers;
};

using ManagerDnsByLink = std::unordered_map<std::uint32_t, ManagerDns>;

// Which sources LinkDnsServers took a link's servers from, for the evidence.
struct LinkDnsSources {
    bool resolved = false;     // systemd-resolved holds the link: its servers alone
    bool manager = false;      // the manager's own servers
    bool lease = false;        // the lease's, after the manager's
    bool leaseUnused = false;  // the lease named servers that its manager leaves unused
};

// The servers of one link, or nothing where the link has none of its own
// (it then uses the system's). `resolved`: systemd-resolved's servers for
// the link where it holds the link (its state file is there), which are
// then the truth, even none; `manager`: what the link's manager says, or
// nullptr; `leaseDns`: the name servers of the link's lease. `sources`,
// where given, says which of them the answer comes from.
std::optional<std::vector<std::string>> LinkDnsServers(const std::vector<std::string>* resolved,
                                                       const ManagerDns* manager,
                                                       const std::vector<std::string>& leaseDns,
                                                       LinkDnsSources* sources = nullptr);

}  // namespace varnholt

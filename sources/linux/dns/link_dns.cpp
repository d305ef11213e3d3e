/*
 * Chooses one link's name servers: a list from systemd-resolved decides alone, otherwise the
 * manager's servers come first and the lease's follow unless the manager declines them.
 */
#include "sources/linux/dns/link_dns.h"

namespace varnholt {

std::optional<std::vector<std::string>> LinkDnsServers(const std::vector<std::string>* resolved,
                                                       const ManagerDns* manager,
                                                       const std::vector<std::string>& leaseDns,
                                                       LinkDnsSources* sources) {
    LinkDnsSources unused;
    LinkDnsSources& from = sources != nullptr ? *sources : unused;
    // Clears flags left in a caller's struct by an earlier call.
    from = {};
    if (resolved != nullptr) {
        from.resolved = true;
        // An empty list still ends the search here, without falling back to manager or lease.
        if (resolved->empty()) return std::nullopt;
        return *resolved;
    }
    std::vector<std::string> servers;
    if (manager != nullptr) servers = manager->servers;
    from.manager = !servers.empty();
    from.leaseUnused = manager != nullptr && !manager->takesLeaseDns && !leaseDns.empty();
    if (manager == nullptr || manager->takesLeaseDns) {
        // Stays true even if every leased server is a duplicate: configured A with leased A, B
        // gives A, B.
        from.lease = !leaseDns.empty();
        for (const std::string& server : leaseDns) {
            // A server both configured and leased is used once.
            bool known = false;
            for (const std::string& seen : servers) known = known || seen == server;
            if (!known) servers.push_back(server);
        }
    }
    if (servers.empty()) return std::nullopt;
    return servers;
}

}  // namespace varnholt

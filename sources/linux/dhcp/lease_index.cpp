#include "sources/linux/dhcp/lease_index.h"

#include "connman.h"
#include "dhclient.h"
#include "dhcpcd.h"
#include "networkd.h"
#include "networkmanager.h"
#include "sources/linux/dhcp/client_processes.h"
#include "udhcpc.h"

namespace varnholt {

LeaseIndex::LeaseIndex(const RootFiles& files, const std::vector<KernelLink>& links,
                       const std::vector<KernelAddress>& addresses, std::int64_t now,
                       const IndexedFilesRule& indexed, const LinkKindOf& kindOf, bool explain) {
    LeaseCandidates candidates(links, addresses, now);
    if (explain) candidates.Explain();
    // One bus connection and one deadline for every question of the run,
    // opened only where a question can change a line.
    SystemBus bus(files);
    // Files named by index are read only for present links, and only when
    // they describe this namespace's links.
    const auto isLink = [&](std::uint32_t index) { return candidates.Has(index) && indexed.Read(); };
    OfferNetworkdLeases(files, candidates, isLink);
    NetworkManagerDevices networkManager = ReadNetworkManagerFiles(files, candidates, isLink, bus);
    ReadDhclient(files, candidates);
    ManagerDnsByLink dhcpcdDns = ReadDhcpcd(files, candidates, links, kindOf);
    // networkd's link states, once every lease is in: whether it runs is
    // asked only for a link they would mark that is not yet known.
    dns_ = MarkNetworkdDhcpLinks(files, candidates, isLink, bus);
    // A link has one manager; were two to say, networkd counts first, then
    // NetworkManager, then dhcpcd.
    dns_.merge(networkManager.dns);
    dns_.merge(dhcpcdDns);
    // NetworkManager's bus, asked only where a device it manages is still
    // in question and its profile could not be read.
    AskNetworkManagerDhcpLinks(bus, candidates, networkManager);
    // Last, the clients known only by what runs, which are asked only
    // where the files and the kernel leave a link in question.
    DhcpClientProcesses processes(files, bus);
    const bool linkInQuestion = AnyLinkInQuestion(links, addresses, candidates);
    ReadConnmanServices(files, links, candidates, processes, bus, linkInQuestion);
    MarkRunningUdhcpcs(files, candidates, processes, linkInQuestion);

    for (const KernelLink& link : links) {
        LinkDhcp dhcp = candidates.For(link.index);
        if (dhcp.enabled) byIndex_[link.index] = std::move(dhcp);
        if (explain) evidence_[link.index] = candidates.EvidenceFor(link.index);
    }
}

std::vector<std::string> LeaseIndex::EvidenceFor(std::uint32_t index) const {
    const auto found = evidence_.find(index);
    return found == evidence_.end() ? std::vector<std::string>{} : found->second;
}

const ManagerDns* LeaseIndex::DnsOf(std::uint32_t index) const {
    const auto found = dns_.find(index);
    return found == dns_.end() ? nullptr : &found->second;
}

LinkDhcp LeaseIndex::For(std::uint32_t index) const {
    const auto found = byIndex_.find(index);
    return found == byIndex_.end() ? LinkDhcp{} : found->second;
}

}  // namespace varnholt

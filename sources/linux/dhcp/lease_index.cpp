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
                       const IndexedFilesRule& indexed, bool explain) {
    LeaseCandidates candidates(links, addresses, now);
    if (explain) candidates.Explain();
    // Files named by index are read only for present links, and only when
    // they describe this namespace's links.
    const auto isLink = [&](std::uint32_t index) { return candidates.Has(index) && indexed.Read(); };
    OfferNetworkdLeases(files, candidates, isLink);
    dns_ = MarkNetworkdDhcpLinks(files, candidates, isLink);
    NetworkManagerDevices networkManager = ReadNetworkManagerFiles(files, candidates, isLink);
    ReadDhclient(files, candidates);
    OfferDhcpcdLeases(files, candidates);
    MarkRunningDhcpcds(files, candidates);
    // A link has one manager; were two to say, the first read counts.
    dns_.merge(networkManager.dns);
    dns_.merge(ReadDhcpcdDns(files, candidates));
    // NetworkManager's bus, asked only where a device it manages is still
    // in question.
    AskNetworkManagerDhcpLinks(files, candidates, networkManager.managed);
    // Last, the clients known by their processes, which are looked for only
    // where the files and the kernel leave a link in question.
    DhcpClientProcesses processes(files);
    const bool linkInQuestion = AnyLinkInQuestion(links, addresses, candidates);
    ReadConnmanServices(files, links, candidates, processes, linkInQuestion);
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

#include "sources/linux/dhcp/lease_candidates.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>

namespace varnholt {
namespace {

template <typename Item, typename Fill>
void SortOnce(std::vector<Item>& items, Fill fill) {
    if (!items.empty()) return;
    fill(items);
    std::sort(items.begin(), items.end());
}

std::uint8_t ClientBit(DhcpClient client) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(client)); }

}  // namespace

LeaseCandidates::LeaseCandidates(const std::vector<KernelLink>& links, const std::vector<KernelAddress>& addresses,
                                 std::int64_t now)
    : links_(links), addresses_(addresses), now_(now) {}

bool LeaseCandidates::Has(std::uint32_t index) const {
    SortOnce(indexes_, [&](auto& items) {
        for (const KernelLink& link : links_) items.push_back(link.index);
    });
    return std::binary_search(indexes_.begin(), indexes_.end(), index);
}

std::optional<std::uint32_t> LeaseCandidates::IndexOf(std::string_view name) const {
    SortOnce(names_, [&](auto& items) {
        for (const KernelLink& link : links_) items.emplace_back(link.Name(), link.index);
    });
    const auto found = std::lower_bound(names_.begin(), names_.end(), std::pair{name, std::uint32_t{0}});
    if (found == names_.end() || found->first != name) return std::nullopt;
    return found->second;
}

std::optional<std::uint32_t> LeaseCandidates::KernelLifetime(std::uint32_t index, const std::string& address) const {
    in_addr parsed{};
    if (address.empty() || ::inet_pton(AF_INET, address.c_str(), &parsed) != 1) return std::nullopt;
    SortOnce(linkAddresses_, [&](auto& items) {
        for (const KernelAddress& kernel : addresses_) items.emplace_back(kernel.index, kernel.address, kernel.validSeconds);
    });
    // Of several entries of one address (other prefixes), the longest-lived.
    const auto key = std::tuple{index, parsed.s_addr, KernelAddress::kForever};
    const auto after = std::upper_bound(linkAddresses_.begin(), linkAddresses_.end(), key);
    if (after == linkAddresses_.begin()) return std::nullopt;
    const auto& [foundIndex, foundAddress, seconds] = *(after - 1);
    if (foundIndex != index || foundAddress != parsed.s_addr) return std::nullopt;
    return seconds;
}

bool LeaseCandidates::Lasts(const LeaseInfo& lease, std::uint32_t kernelSeconds) const {
    // The kernel drops the address when its lifetime runs out, on a clock
    // that no step of the wall clock moves: while it keeps it, the lease
    // lasts, whatever the wall clock says of the lease's end.
    if (kernelSeconds != KernelAddress::kForever) return kernelSeconds > 0;
    return !lease.EndsAt() || lease.expires > now_;
}

bool LeaseCandidates::Candidate::RanksBelow(const Candidate& other) const {
    return std::tie(neverEnds, rank, written, order) < std::tie(other.neverEnds, other.rank, other.written, other.order);
}

bool LeaseCandidates::Runs(const Link& link, DhcpClient client) const {
    return ((link.clientsRunning | clientsEverywhere_) & ClientBit(client)) != 0;
}

void LeaseCandidates::Offer(std::uint32_t index, DhcpClient client, LeaseInfo lease, std::int64_t written) {
    if (!lease.found) return;
    const auto kernelSeconds = KernelLifetime(index, lease.address);
    if (!kernelSeconds || !Lasts(lease, *kernelSeconds)) return;
    Candidate offered;
    offered.client = client;
    offered.needsClient = *kernelSeconds == KernelAddress::kForever &&
                          (lease.expires == LeaseInfo::kNever || lease.keepsNoEnd);
    offered.neverEnds = lease.expires == LeaseInfo::kNever;
    offered.rank = lease.EndsAt() ? lease.expires : written;
    offered.written = written;
    offered.order = ++offers_;
    offered.kernelSeconds = *kernelSeconds;
    offered.lease = std::move(lease);
    std::vector<Candidate>& best = byIndex_[index].best;
    const auto slot = std::find_if(best.begin(), best.end(), [&](const Candidate& kept) {
        return kept.client == client && kept.needsClient == offered.needsClient;
    });
    if (slot == best.end()) {
        best.push_back(std::move(offered));
    } else if (!offered.RanksBelow(*slot)) {
        *slot = std::move(offered);
    }
}

void LeaseCandidates::RunsDhcp(std::uint32_t index, DhcpClient client) {
    Link& link = byIndex_[index];
    link.runsDhcp = true;
    link.clientsRunning |= ClientBit(client);
}

void LeaseCandidates::RunsDhcp(std::uint32_t index, DhcpClient client, std::vector<std::string> dns) {
    RunsDhcp(index, client);
    if (!dns.empty()) byIndex_[index].runningDns = std::move(dns);
}

void LeaseCandidates::ClientRuns(std::uint32_t index, DhcpClient client) {
    byIndex_[index].clientsRunning |= ClientBit(client);
}

void LeaseCandidates::ClientRunsOnEveryLink(DhcpClient client) { clientsEverywhere_ |= ClientBit(client); }

LinkDhcp LeaseCandidates::For(std::uint32_t index) const {
    LinkDhcp dhcp;
    const auto found = byIndex_.find(index);
    if (found == byIndex_.end()) return dhcp;
    const Link& link = found->second;
    const Candidate* chosen = nullptr;
    for (const Candidate& candidate : link.best) {
        if (candidate.needsClient && !Runs(link, candidate.client)) continue;
        if (chosen == nullptr || chosen->RanksBelow(candidate)) chosen = &candidate;
    }
    dhcp.enabled = link.runsDhcp || chosen != nullptr;
    if (chosen == nullptr) {
        dhcp.dns = link.runningDns;
        return dhcp;
    }
    const LeaseInfo& lease = chosen->lease;
    dhcp.server = lease.server;
    dhcp.dns = lease.dns;
    dhcp.leaseObtained = lease.obtained;
    if (!dhcp.leaseObtained && chosen->written > 0) dhcp.leaseObtained = chosen->written;
    if (chosen->kernelSeconds != KernelAddress::kForever) {
        dhcp.leaseExpires = now_ + chosen->kernelSeconds;
    } else if (lease.EndsAt()) {
        dhcp.leaseExpires = lease.expires;
    }
    return dhcp;
}

std::int64_t SecondsSinceEpoch() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t WrittenAt(const RootFiles& files, const std::string& path) {
    return files.ModifiedSeconds(path).value_or(0);
}

}  // namespace varnholt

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

bool LeaseCandidates::IsTrue(std::uint32_t index, const LeaseInfo& lease) const {
    if (!lease.found || lease.expires <= now_) return false;
    in_addr address{};
    if (lease.address.empty() || ::inet_pton(AF_INET, lease.address.c_str(), &address) != 1) return false;
    SortOnce(linkAddresses_, [&](auto& items) {
        for (const KernelAddress& kernel : addresses_) items.emplace_back(kernel.index, kernel.address);
    });
    return std::binary_search(linkAddresses_.begin(), linkAddresses_.end(), std::pair{index, address.s_addr});
}

void LeaseCandidates::Offer(std::uint32_t index, LeaseInfo lease, std::int64_t written) {
    if (!IsTrue(index, lease)) return;
    const std::int64_t rank = lease.expires != LeaseInfo::kNoExpiry ? lease.expires : written;
    Best& best = best_[index];
    if (best.hasLease && (rank < best.rank || (rank == best.rank && written < best.written))) return;
    best.hasLease = true;
    best.rank = rank;
    best.written = written;
    best.lease = std::move(lease);
}

void LeaseCandidates::RunsDhcp(std::uint32_t index) { best_[index].runsDhcp = true; }

void LeaseCandidates::RunsDhcp(std::uint32_t index, std::vector<std::string> dns) {
    Best& best = best_[index];
    best.runsDhcp = true;
    if (!dns.empty()) best.runningDns = std::move(dns);
}

LinkDhcp LeaseCandidates::For(std::uint32_t index) const {
    LinkDhcp dhcp;
    const auto found = best_.find(index);
    if (found == best_.end()) return dhcp;
    const Best& best = found->second;
    dhcp.enabled = best.runsDhcp || best.hasLease;
    if (best.hasLease) {
        dhcp.server = best.lease.server;
        dhcp.dns = best.lease.dns;
        dhcp.domain = best.lease.domain;
    } else {
        dhcp.dns = best.runningDns;
    }
    return dhcp;
}

std::string LeaseDomainName(std::string_view value) {
    const std::size_t start = value.find_first_not_of(std::string_view(" \t\0", 3));
    if (start == std::string_view::npos) return {};
    value.remove_prefix(start);
    std::string_view name = value.substr(0, value.find_first_of(std::string_view(" \t,;\0", 5)));
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    return std::string(name);
}

std::int64_t SecondsSinceEpoch() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t WrittenAt(const RootFiles& files, const std::string& path) {
    return files.ModifiedSeconds(path).value_or(0);
}

}  // namespace varnholt

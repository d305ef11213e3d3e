#include "sources/linux/dhcp/lease_candidates.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace varnholt {
namespace {

template <typename Item, typename Fill>
void SortOnce(std::vector<Item>& items, Fill fill) {
    if (!items.empty()) return;
    fill(items);
    std::sort(items.begin(), items.end());
}

std::string JoinedWords(const std::vector<std::string>& words) {
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
    return joined;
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

LeaseCandidates::Verdict LeaseCandidates::Weigh(std::uint32_t index, const LeaseInfo& lease) const {
    if (!lease.found) return Verdict::kNotWhole;
    in_addr address{};
    if (lease.address.empty() || ::inet_pton(AF_INET, lease.address.c_str(), &address) != 1) {
        return Verdict::kNoAddress;
    }
    SortOnce(linkAddresses_, [&](auto& items) {
        for (const KernelAddress& kernel : addresses_) items.emplace_back(kernel.index, kernel.address);
    });
    if (!std::binary_search(linkAddresses_.begin(), linkAddresses_.end(), std::pair{index, address.s_addr})) {
        return Verdict::kNotOnLink;
    }
    if (lease.expires <= now_) return Verdict::kEnded;
    return Verdict::kTrue;
}

void LeaseCandidates::Offer(std::uint32_t index, LeaseInfo lease, std::int64_t written) {
    const Verdict verdict = Weigh(index, lease);
    const std::size_t sequence = evidence_.size();
    if (explaining_) evidence_.push_back({index, source_, true, verdict, sequence, lease});
    if (verdict != Verdict::kTrue) return;
    const std::int64_t rank = lease.expires != LeaseInfo::kNoExpiry ? lease.expires : written;
    Best& best = best_[index];
    if (best.hasLease && (rank < best.rank || (rank == best.rank && written < best.written))) return;
    best.hasLease = true;
    best.sequence = sequence;
    best.rank = rank;
    best.written = written;
    best.lease = std::move(lease);
}

void LeaseCandidates::RunsDhcp(std::uint32_t index) { RunsDhcp(index, {}); }

void LeaseCandidates::RunsDhcp(std::uint32_t index, std::vector<std::string> dns) {
    if (explaining_) {
        std::string line = source_ + ": DHCP runs on " + std::string(NameOf(index));
        if (!dns.empty()) line += ", with the name servers " + JoinedWords(dns);
        Note(index, std::move(line));
    }
    Best& best = best_[index];
    best.runsDhcp = true;
    if (!dns.empty()) best.runningDns = std::move(dns);
}

void LeaseCandidates::Note(std::uint32_t index, std::string line) {
    if (explaining_) evidence_.push_back({index, std::move(line), false, Verdict::kTrue, 0, {}});
}

std::string_view LeaseCandidates::NameOf(std::uint32_t index) const {
    for (const KernelLink& link : links_) {
        if (link.index == index) return link.Name();
    }
    return {};
}

std::string LeaseCandidates::OfferLine(const Evidence& offer) const {
    const LeaseInfo& lease = offer.lease;
    std::string line = offer.line + ": ";
    switch (offer.verdict) {
    case Verdict::kNotWhole: return line + "not counted: it holds no whole lease";
    case Verdict::kNoAddress: return line + "not counted: it names no IPv4 address";
    case Verdict::kNotOnLink:
        return line + "not counted: it names " + lease.address + ", which is not on " + std::string(NameOf(offer.index));
    case Verdict::kEnded: return line + "not counted: it ended at " + UtcTimeText(lease.expires);
    case Verdict::kTrue: break;
    }
    const auto best = best_.find(offer.index);
    if (best == best_.end() || best->second.sequence != offer.sequence) {
        return line + "not counted: it is true, but another lease of the link ends later or was written later";
    }
    line += "counts: address " + lease.address;
    line += lease.expires == LeaseInfo::kNoExpiry ? ", no end given" : ", ends at " + UtcTimeText(lease.expires);
    line += lease.server.empty() ? ", no server" : ", server " + lease.server;
    line += lease.dns.empty() ? ", no name servers" : ", name servers " + JoinedWords(lease.dns);
    return line;
}

std::vector<std::string> LeaseCandidates::EvidenceFor(std::uint32_t index) const {
    std::vector<std::string> lines;
    for (const Evidence& evidence : evidence_) {
        if (evidence.index == index) lines.push_back(evidence.offer ? OfferLine(evidence) : evidence.line);
    }
    return lines;
}

std::string UtcTimeText(std::int64_t secondsSinceEpoch) {
    const std::time_t time = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm parts{};
    char text[64];
    if (::gmtime_r(&time, &parts) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0) {
        return std::to_string(secondsSinceEpoch) + " s after 1970-01-01 UTC";
    }
    return text;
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
    } else {
        dhcp.dns = best.runningDns;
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

/*
 * Weighs each lease offered for a link against the addresses the kernel holds, and on request
 * picks the one that counts. Offer drops a lease that fails Weigh and keeps the best ones per
 * client; RunsDhcp, ClientRuns and ClientRunsOnEveryLink only set marks. Chosen combines leases
 * and marks when For or EvidenceFor asks, so offers and marks may arrive in any order, but an
 * answer covers only what has arrived by then. While explaining, the same calls also record
 * evidence, which becomes text only when it is asked for.
 */
#include "sources/linux/dhcp/lease_candidates.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>

#include "report/value_text.h"

namespace varnholt {
namespace {

// Emptiness stands for "not yet filled", so a source with no entries is simply filled again at
// each call. Once filled, the items are not refreshed: the links and addresses behind them must
// stay unchanged for the life of the object.
template <typename Item, typename Fill>
void SortOnce(std::vector<Item>& items, Fill fill) {
    if (!items.empty()) return;
    fill(items);
    std::sort(items.begin(), items.end());
}

// The enumerator's value is the bit's position: kNetworkd gives 1, kUdhcpc, the sixth, gives 32.
// The masks are eight bits wide, so a ninth client would need a wider type.
std::uint8_t ClientBit(DhcpClient client) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(client)); }

std::string JoinedWords(const std::vector<std::string>& words) {
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

}  // namespace

// Both vectors are held by reference, and the name table holds views of the links' names, so the
// caller must keep them alive as long as this object.
LeaseCandidates::LeaseCandidates(const std::vector<KernelLink>& links, const std::vector<KernelAddress>& addresses,
                                 std::int64_t now)
    : links_(links), addresses_(addresses), now_(now), indexes_(links) {}

bool LeaseCandidates::Has(std::uint32_t index) const { return indexes_.Contains(index); }

std::optional<std::uint32_t> LeaseCandidates::IndexOf(std::string_view name) const {
    SortOnce(names_, [&](auto& items) {
        for (const KernelLink& link : links_) items.emplace_back(link.Name(), link.index);
    });
    // Index 0 sorts before any other index of the same name, so the search lands on the name's
    // first entry; if two links shared a name, the lower index would be given.
    const auto found = std::lower_bound(names_.begin(), names_.end(), std::pair{name, std::uint32_t{0}});
    if (found == names_.end() || found->first != name) return std::nullopt;
    return found->second;
}

std::optional<std::uint32_t> LeaseCandidates::KernelLifetime(std::uint32_t index, in_addr address) const {
    SortOnce(linkAddresses_, [&](auto& items) {
        for (const KernelAddress& kernel : addresses_) items.emplace_back(kernel.index, kernel.address, kernel.validSeconds);
    });
    // Of several entries of one address (other prefixes), the longest-lived.
    const auto key = std::tuple{index, address.s_addr, KernelAddress::kForever};
    // The key carries kForever as its lifetime, so the search lands just past the entries of this
    // link and address, and the one before it has the longest lifetime. With entries of 600 and
    // 3600 seconds, it steps back onto 3600. This needs kForever to compare above every finite
    // lifetime.
    const auto after = std::upper_bound(linkAddresses_.begin(), linkAddresses_.end(), key);
    if (after == linkAddresses_.begin()) return std::nullopt;
    const auto& [foundIndex, foundAddress, seconds] = *(after - 1);
    // The entry before the landing point may belong to another link or address, when the one
    // sought is not there at all.
    if (foundIndex != index || foundAddress != address.s_addr) return std::nullopt;
    return seconds;
}

bool LeaseCandidates::Lasts(const LeaseInfo& lease, std::uint32_t kernelSeconds) const {
    // The kernel drops the address when its lifetime runs out, on a clock
    // that no step of the wall clock moves: while it keeps it, the lease
    // lasts, whatever the wall clock says of the lease's end.
    if (kernelSeconds != KernelAddress::kForever) return kernelSeconds > 0;
    // An end equal to now_ counts as ended. A lease with no end passes here; whether its client
    // must be running is settled later, by needsClient and Chosen.
    return !lease.EndsAt() || lease.expires > now_;
}

// Compares field by field, a later one deciding only when those before it are equal. A lease
// ending at 2000 beats one ending at 1500 even if the latter was written later. The order number
// differs for each kept offer, so two of them never tie.
bool LeaseCandidates::Candidate::RanksBelow(const Candidate& other) const {
    return std::tie(neverEnds, rank, written, order) < std::tie(other.neverEnds, other.rank, other.written, other.order);
}

bool LeaseCandidates::Runs(const Link& link, DhcpClient client) const {
    return ((link.clientsRunning | clientsEverywhere_) & ClientBit(client)) != 0;
}

// The checks run in order and the first that fails names the reason. kernelSeconds is left
// untouched unless the address is on the link, so the caller has to set it beforehand.
LeaseCandidates::Verdict LeaseCandidates::Weigh(std::uint32_t index, const LeaseInfo& lease,
                                                std::uint32_t& kernelSeconds) const {
    if (!lease.found) return Verdict::kNotWhole;
    in_addr address{};
    if (lease.address.empty() || ::inet_pton(AF_INET, lease.address.c_str(), &address) != 1) {
        return Verdict::kNoAddress;
    }
    const auto held = KernelLifetime(index, address);
    if (!held) return Verdict::kNotOnLink;
    kernelSeconds = *held;
    if (Lasts(lease, kernelSeconds)) return Verdict::kLasts;
    // With a finite lifetime, Lasts fails only at 0 seconds left, so that case is the kernel's
    // doing and the other is the end given in the file.
    return kernelSeconds != KernelAddress::kForever ? Verdict::kKernelDropped : Verdict::kEnded;
}

void LeaseCandidates::Offer(std::uint32_t index, DhcpClient client, LeaseInfo lease, std::int64_t written) {
    std::uint32_t kernelSeconds = KernelAddress::kForever;
    const Verdict verdict = Weigh(index, lease, kernelSeconds);
    const bool needsClient = verdict == Verdict::kLasts && kernelSeconds == KernelAddress::kForever &&
                             (lease.expires == LeaseInfo::kNever || lease.keepsNoEnd);
    if (explaining_) {
        // Recorded before the return below, so that rejected offers are explained too. offers_ + 1
        // is the number this offer receives further down if it lasts; OfferLine later finds the
        // chosen lease by it. The lease is copied because it is moved from afterwards.
        evidence_.push_back({index, source_, true, verdict, offers_ + 1, needsClient, client, lease});
    }
    if (verdict != Verdict::kLasts) return;
    Candidate offered;
    offered.client = client;
    offered.needsClient = needsClient;
    offered.neverEnds = lease.expires == LeaseInfo::kNever;
    // A lease without an end date, including one that never ends, is ranked by its write time.
    // Written at 1000 with no end given, it ranks below one that ends at 4600.
    offered.rank = lease.EndsAt() ? lease.expires : written;
    offered.written = written;
    offered.order = ++offers_;
    offered.kernelSeconds = kernelSeconds;
    offered.lease = std::move(lease);
    std::vector<Candidate>& best = byIndex_[index].best;
    // Leases that need their client running get a slot of their own, because a mark may still come
    // after the offer. In a shared slot, a never-ending lease could push out a dated one and then
    // be passed over for want of its client, leaving the link with none.
    const auto slot = std::find_if(best.begin(), best.end(), [&](const Candidate& kept) {
        return kept.client == client && kept.needsClient == offered.needsClient;
    });
    if (slot == best.end()) {
        best.push_back(std::move(offered));
    } else if (!offered.RanksBelow(*slot)) {
        *slot = std::move(offered);
    }
}

void LeaseCandidates::RunsDhcp(std::uint32_t index, DhcpClient client) { RunsDhcp(index, client, {}); }

void LeaseCandidates::RunsDhcp(std::uint32_t index, DhcpClient client, std::vector<std::string> dns) {
    if (explaining_) {
        std::string line = source_ + ": DHCP runs on " + std::string(NameOf(index));
        if (!dns.empty()) line += ", with the name servers " + JoinedWords(dns);
        AddNote(index, std::move(line));
    }
    Link& link = byIndex_[index];
    link.runsDhcp = true;
    link.clientsRunning |= ClientBit(client);
    // An empty list leaves name servers from an earlier call in place; a list with entries
    // replaces them.
    if (!dns.empty()) link.runningDns = std::move(dns);
}

// Leaves runsDhcp alone: the mark lets this client's endless leases count, but does not by itself
// make For report DHCP as enabled.
void LeaseCandidates::ClientRuns(std::uint32_t index, DhcpClient client) {
    if (explaining_) AddNote(index, source_ + ": " + std::string(DhcpClientName(client)) + " runs on " + std::string(NameOf(index)));
    byIndex_[index].clientsRunning |= ClientBit(client);
}

// Kept in one mask that Runs merges with each link's own, so no link entries are created here.
void LeaseCandidates::ClientRunsOnEveryLink(DhcpClient client) {
    if (explaining_) everywhere_.push_back(source_ + ": " + std::string(DhcpClientName(client)) + " runs on every link");
    clientsEverywhere_ |= ClientBit(client);
}

// The pointer leads into link.best and is good only until the next Offer for that link.
const LeaseCandidates::Candidate* LeaseCandidates::Chosen(const Link& link) const {
    const Candidate* chosen = nullptr;
    for (const Candidate& candidate : link.best) {
        if (candidate.needsClient && !Runs(link, candidate.client)) continue;
        if (chosen == nullptr || chosen->RanksBelow(candidate)) chosen = &candidate;
    }
    return chosen;
}

LinkDhcp LeaseCandidates::For(std::uint32_t index) const {
    LinkDhcp dhcp;
    const auto found = byIndex_.find(index);
    if (found == byIndex_.end()) return dhcp;
    const Link& link = found->second;
    const Candidate* chosen = Chosen(link);
    dhcp.enabled = link.runsDhcp || chosen != nullptr;
    if (chosen == nullptr) {
        // A running client's name servers are used only when no lease counts; they never fill in
        // for a lease that has none.
        dhcp.dns = link.runningDns;
        return dhcp;
    }
    const LeaseInfo& lease = chosen->lease;
    dhcp.server = lease.server;
    dhcp.dns = lease.dns;
    dhcp.domain = lease.domain;
    dhcp.leaseObtained = lease.obtained;
    // A write time of 0 means unknown and must not be told as 1970.
    if (!dhcp.leaseObtained && chosen->written > 0) dhcp.leaseObtained = chosen->written;
    if (chosen->kernelSeconds != KernelAddress::kForever) {
        // The kernel's lifetime wins over the file's end, even for a lease said never to end: at
        // now_ 1000 with 600 seconds left, the end is 1600, whatever the file says.
        dhcp.leaseExpires = now_ + chosen->kernelSeconds;
    } else if (lease.EndsAt()) {
        dhcp.leaseExpires = lease.expires;
    }
    return dhcp;
}

void LeaseCandidates::AddNote(std::uint32_t index, std::string line) {
    evidence_.push_back({index, std::move(line), false, Verdict::kLasts, 0, false, {}, {}});
}

std::string_view LeaseCandidates::NameOf(std::uint32_t index) const {
    for (const KernelLink& link : links_) {
        if (link.index == index) return link.Name();
    }
    return {};
}

// The verdict was fixed when the lease was offered, but whether it is the chosen one is worked out
// now, so the line reflects offers and marks that came later.
std::string LeaseCandidates::OfferLine(const Evidence& offer) const {
    const LeaseInfo& lease = offer.lease;
    std::string line = offer.line + ": ";
    switch (offer.verdict) {
    case Verdict::kNotWhole: return line + "not counted: it holds no whole lease";
    case Verdict::kNoAddress: return line + "not counted: it names no IPv4 address";
    case Verdict::kNotOnLink:
        return line + "not counted: it names " + lease.address + ", which is not on " + std::string(NameOf(offer.index));
    case Verdict::kKernelDropped: return line + "not counted: the kernel's lifetime of its address has run out";
    case Verdict::kEnded: return line + "not counted: it ended at " + UtcTimeText(lease.expires);
    case Verdict::kLasts: break;
    }
    const auto link = byIndex_.find(offer.index);
    const Candidate* chosen = link == byIndex_.end() ? nullptr : Chosen(link->second);
    if (chosen == nullptr || chosen->order != offer.order) {
        // A lease held back by its absent client is told apart from one that was outranked;
        // without this test both would read as outranked.
        if (offer.needsClient && (link == byIndex_.end() || !Runs(link->second, offer.client))) {
            return line + "not counted: it " + (lease.keepsNoEnd ? "keeps no end" : "never ends") + " and " +
                   std::string(DhcpClientName(offer.client)) + " does not run on " + std::string(NameOf(offer.index));
        }
        return line + "not counted: it lasts, but another lease of the link ranks above it";
    }
    line += "counts: address " + lease.address;
    // From here on the chosen candidate is this very offer, so its kernel lifetime, which the
    // evidence does not keep, can be read from it.
    if (chosen->kernelSeconds != KernelAddress::kForever) {
        line += ", held by the kernel for " + std::to_string(chosen->kernelSeconds) + " s more";
    } else if (lease.expires == LeaseInfo::kNever) {
        line += ", never ends";
    } else if (lease.EndsAt()) {
        line += ", ends at " + UtcTimeText(lease.expires);
    } else {
        line += ", no end given";
    }
    line += lease.server.empty() ? ", no server" : ", server " + lease.server;
    line += lease.dns.empty() ? ", no name servers" : ", name servers " + JoinedWords(lease.dns);
    return line;
}

// Notes for every link come first, whenever they were made; the rest follow in the order they were
// recorded.
std::vector<std::string> LeaseCandidates::EvidenceFor(std::uint32_t index) const {
    std::vector<std::string> lines = everywhere_;
    for (const Evidence& evidence : evidence_) {
        if (evidence.index == index) lines.push_back(evidence.offer ? OfferLine(evidence) : evidence.line);
    }
    return lines;
}

std::string_view DhcpClientName(DhcpClient client) {
    switch (client) {
    case DhcpClient::kNetworkd: return "systemd-networkd";
    case DhcpClient::kNetworkManager: return "NetworkManager";
    case DhcpClient::kDhclient: return "dhclient";
    case DhcpClient::kDhcpcd: return "dhcpcd";
    case DhcpClient::kConnman: return "ConnMan";
    case DhcpClient::kUdhcpc: return "udhcpc";
    }
    return "a DHCP client";
}

std::string UtcTimeText(std::int64_t secondsSinceEpoch) {
    // Times that the calendar form cannot take are written as a plain count, since the edits below
    // rely on a 'T' in the text and a one-letter zone at its end.
    if (!IsRfc3339Time(secondsSinceEpoch)) return std::to_string(secondsSinceEpoch) + " s after 1970-01-01 UTC";
    // The report's own calendar, written for people: "2024-01-15T11:00:00Z"
    // as "2024-01-15 11:00:00 UTC".
    std::string text;
    AppendRfc3339Time(text, secondsSinceEpoch);
    text[text.find('T')] = ' ';
    text.pop_back();
    return text + " UTC";
}

// The lengths 3 and 5 are spelled out because the sets contain a NUL, at which a plain literal
// would be cut off. " example.org., b.test" gives "example.org": the blank is skipped, the comma
// ends the name and one final dot goes. A value that starts with a comma gives "".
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

// The fallback of 0 also keeps For from giving a write time as the moment the lease was obtained.
std::int64_t WrittenAt(const RootFiles& files, const std::string& path) {
    return files.ModifiedSeconds(path).value_or(0);
}

}  // namespace varnholt

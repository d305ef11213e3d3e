#include "snapshot.h"

#include <arpa/inet.h>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>

#include "base/text.h"
#include "sources/linux/device/device.h"
#include "sources/linux/device/link_speed.h"
#include "sources/linux/dhcp/lease_index.h"
#include "sources/linux/system/network_namespace.h"
#include "sources/linux/dns/link_dns.h"
#include "sources/linux/dns/resolver.h"

namespace varnholt {
namespace {

// The network mask of a prefix length, in host byte order.
std::uint32_t MaskOf(unsigned prefixLength) {
    return prefixLength == 0 ? 0 : ~std::uint32_t{0} << (32 - std::min(prefixLength, 32u));
}

// The network mask of a prefix length as text, from a table made once.
const std::string& MaskText(unsigned prefixLength) {
    static const std::array<std::string, 33> kMasks = [] {
        std::array<std::string, 33> masks;
        for (unsigned length = 0; length < masks.size(); ++length) masks[length] = DottedIpv4(MaskOf(length));
        return masks;
    }();
    return kMasks[std::min(prefixLength, 32u)];
}

// An address (host byte order) and its mask, written into the entry's own
// strings.
void SetEntry(AddressEntry& entry, std::uint32_t address, const std::string& mask) {
    char text[15];
    entry.address.assign(text, WriteDottedIpv4(address, text));
    entry.mask = mask;
}

// Makes `entries` the `count` entries that `fill(entry, i)` fills in place,
// or, for none, the one entry of an empty chain (0.0.0.0 and 0.0.0.0).
// `entries` keeps the strings of the adapter before, so most adapters cost
// no new string.
template <typename Fill>
void SetEntries(std::vector<AddressEntry>& entries, std::uint32_t count, Fill fill) {
    entries.resize(std::max<std::uint32_t>(count, 1));
    if (count == 0) entries[0].address = entries[0].mask = MaskText(0);  // the /0 mask's text is 0.0.0.0 too
    for (std::uint32_t i = 0; i != count; ++i) fill(entries[i], i);
}

// A DNS server list as the per-adapter records list it, without masks.
std::vector<AddressEntry> ServerEntries(const std::vector<std::string>& servers) {
    std::vector<AddressEntry> entries;
    entries.reserve(servers.size());
    for (const std::string& server : servers) entries.push_back({server, ""});
    return entries;
}

// Where a link's DnsServerList comes from (as LinkDnsServers said), for the
// evidence.
std::string DnsEvidence(const RootFiles& files, const ResolverIndex& resolver, std::uint32_t index,
                        const LinkDnsSources& from, bool ownServers) {
    std::string line = "DnsServerList: ";
    if (from.resolved) {
        line += "systemd-resolved holds the link: its servers in " +
                files.Path("run/systemd/resolve/netif/" + std::to_string(index));
        if (ownServers) return line;
        line += ", none; ";
    }
    if (from.manager) line += "the servers its manager sets";
    if (from.manager && from.lease) line += ", then ";
    if (from.lease) line += "the name servers of the DHCP facts above";
    if (ownServers) return line;
    if (from.leaseUnused) line += "its manager leaves the lease's name servers unused; ";
    line += resolver.SystemSource().empty() ? std::string("none, as no resolv.conf can be read")
                                            : "the system's servers, from " + files.Path(resolver.SystemSource());
    return line;
}

bool IsLinkLocal(std::uint32_t hostOrder) { return (hostOrder & 0xFFFF0000u) == 0xA9FE0000u; }

// The entries of `all` (sorted by index) that belong to interface `index`,
// advancing `next` past them; `all` is walked once for all links.
template <typename Item>
std::pair<const Item*, const Item*> RangeOf(const std::vector<Item>& all, std::size_t& next,
                                            std::uint32_t index) {
    while (next < all.size() && all[next].index < index) ++next;
    const std::size_t first = next;
    while (next < all.size() && all[next].index == index) ++next;
    return {all.data() + first, all.data() + next};
}

// Drops the entries of `items` (sorted by index) that repeat an earlier
// entry: one of the same index that is neither `before` it nor after it.
// Keeps the order of the rest. A dump that the kernel interrupted may list
// a link, an address or a route twice. O(n log n); nothing is sorted when no
// index has two entries, as is usual for links and addresses.
template <typename Item, typename Before>
void DropRepeats(std::vector<Item>& items, Before before) {
    const auto sameIndex = [](const Item& a, const Item& b) { return a.index == b.index; };
    if (std::adjacent_find(items.begin(), items.end(), sameIndex) == items.end()) return;
    // Positions in order of index, then identity, then position: a repeat
    // comes right after the first entry of its kind.
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto same = [&](std::size_t a, std::size_t b) {
        return items[a].index == items[b].index && !before(items[a], items[b]) && !before(items[b], items[a]);
    };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (items[a].index != items[b].index) return items[a].index < items[b].index;
        if (before(items[a], items[b])) return true;
        if (before(items[b], items[a])) return false;
        return a < b;
    });
    std::vector<bool> repeat(items.size(), false);
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (same(order[i - 1], order[i])) repeat[order[i]] = true;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (repeat[i]) continue;
        if (kept != i) items[kept] = std::move(items[i]);
        ++kept;
    }
    items.resize(kept);
}

// Sorts by `less`, keeping the order of equals, unless already sorted (the
// kernel dumps links and addresses in index order): sorting would take a
// buffer as large as the list.
template <typename Item, typename Less>
void StableSortUnlessSorted(std::vector<Item>& items, Less less) {
    if (!std::is_sorted(items.begin(), items.end(), less)) std::stable_sort(items.begin(), items.end(), less);
}

// Gateways (IPv4 or IPv6) by link, lowest metric first (kernel order among
// equals), each address once per link, where its best route puts it: further
// routes through it (other metrics, `tos` routes, multipath hops, nexthop
// group members) add no entry.
template <typename Gateway>
void OrderGateways(std::vector<Gateway>& gateways) {
    StableSortUnlessSorted(gateways, [](const Gateway& a, const Gateway& b) {
        return a.index != b.index ? a.index < b.index : a.metric < b.metric;
    });
    DropRepeats(gateways, [](const Gateway& a, const Gateway& b) { return a.gateway < b.gateway; });
}

// The network part of an address (network byte order) under a prefix length.
std::uint32_t NetworkOf(std::uint32_t address, unsigned prefixLength) { return ntohl(address) & MaskOf(prefixLength); }

// The kernel tells IPv4 addresses of a link apart by local address, prefix
// length and the network of their peer (IFA_ADDRESS) under that prefix.
bool AddressBefore(const KernelAddress& a, const KernelAddress& b) {
    if (a.address != b.address) return a.address < b.address;
    if (a.prefixLength != b.prefixLength) return a.prefixLength < b.prefixLength;
    return NetworkOf(a.peer, a.prefixLength) < NetworkOf(b.peer, b.prefixLength);
}

// Asks the kernel for the pages of the caller's buffer in one call before
// the records are written: a thousand adapters' records take hundreds of
// pages, and taking each one on its first write (a page fault) costs far
// more, above all in a virtual machine. Where the kernel does not know the
// request (before Linux 5.14) the pages come one by one as before.
void PrepareForWriting(void* buffer, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(buffer);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1), end = (start + size) & ~(page - 1);
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)buffer;
    (void)size;
#endif
}

// RFC 2863's name for a link's IFLA_OPERSTATE.
OperStatus OperStatusOf(std::uint8_t operState) {
    switch (operState) {
    case IF_OPER_NOTPRESENT: return OperStatus::kNotPresent;
    case IF_OPER_DOWN: return OperStatus::kDown;
    case IF_OPER_LOWERLAYERDOWN: return OperStatus::kLowerLayerDown;
    case IF_OPER_TESTING: return OperStatus::kTesting;
    case IF_OPER_DORMANT: return OperStatus::kDormant;
    case IF_OPER_UP: return OperStatus::kUp;
    default: return OperStatus::kUnknown;
    }
}

// An address that failed duplicate address detection keeps IFA_F_TENTATIVE
// too; one still in detection is not yet used, whether deprecated or not.
AddressState AddressStateOf(std::uint32_t flags) {
    if ((flags & IFA_F_DADFAILED) != 0) return AddressState::kDuplicate;
    if ((flags & IFA_F_TENTATIVE) != 0) return AddressState::kTentative;
    if ((flags & IFA_F_DEPRECATED) != 0) return AddressState::kDeprecated;
    return AddressState::kPreferred;
}

// The kernel tells IPv6 addresses of a link apart by address alone.
bool Address6Before(const KernelAddress6& a, const KernelAddress6& b) { return a.address < b.address; }

// The positions 0 to size - 1 of a list, walked as a list of their own.
class Positions {
public:
    class Iterator {
    public:
        explicit Iterator(std::size_t at) : at_(at) {}
        std::size_t operator*() const { return at_; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return at_ != other.at_; }

    private:
        std::size_t at_;
    };

    explicit Positions(std::size_t size) : size_(size) {}
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    Iterator begin() const { return Iterator(0); }
    Iterator end() const { return Iterator(size_); }

private:
    std::size_t size_;
};

}  // namespace

std::size_t AdapterSnapshot::Position(std::uint32_t index) const {
    const std::vector<KernelLink>& links = kernel_.links;
    // Interface indexes mostly follow one another: try where that puts it.
    if (!links.empty() && index >= links.front().index) {
        const std::size_t guess = index - links.front().index;
        if (guess < links.size() && links[guess].index == index) return guess;
    }
    const auto found = std::lower_bound(links.begin(), links.end(), index,
                                        [](const KernelLink& link, std::uint32_t i) { return link.index < i; });
    if (found == links.end() || found->index != index) return kNone;
    return static_cast<std::size_t>(found - links.begin());
}

std::uint32_t AdapterSnapshot::Text(std::string_view text) {
    if (texts_.back() != text) texts_.emplace_back(text);
    return static_cast<std::uint32_t>(texts_.size() - 1);
}

void AdapterSnapshot::Describe(std::size_t position, AdapterDescription& into) const {
    const KernelLink& link = kernel_.links[position];
    const LinkFacts& facts = facts_[position];
    into.name = link.Name();
    into.description = texts_[facts.description];
    into.address = link.address;
    into.addressLength = std::min<std::uint32_t>(link.addressLength, 8);
    into.index = link.index;
    into.type = facts.type;
    into.dhcpEnabled = facts.dhcpEnabled ? 1 : 0;

    SetEntries(into.ipAddresses, facts.endAddress - facts.firstAddress, [&](AddressEntry& entry, std::uint32_t i) {
        const KernelAddress& address = kernel_.addresses[facts.firstAddress + i];
        SetEntry(entry, ntohl(address.address), MaskText(address.prefixLength));
    });
    // A gateway and the DHCP server are single hosts (mask /32).
    SetEntries(into.gateways, facts.endGateway - facts.firstGateway, [&](AddressEntry& entry, std::uint32_t i) {
        SetEntry(entry, ntohl(kernel_.gateways[facts.firstGateway + i].gateway), MaskText(32));
    });

    into.dhcpServer.clear();
    if (facts.dhcpServer != 0) into.dhcpServer.push_back({texts_[facts.dhcpServer], MaskText(32)});
    // The lease's times, which only the JSON report shows.
    const LinkExtra* extra = extras_.empty() ? nullptr : ExtraOf(link.index);
    into.leaseObtained = extra != nullptr ? extra->leaseObtained : 0;
    into.leaseExpires = extra != nullptr ? extra->leaseExpires : 0;
}

const AdapterSnapshot::LinkExtra* AdapterSnapshot::ExtraOf(std::uint32_t index) const {
    const auto found = std::lower_bound(extras_.begin(), extras_.end(), index,
                                        [](const LinkExtra& extra, std::uint32_t i) { return extra.index < i; });
    return found != extras_.end() && found->index == index ? &*found : nullptr;
}

void AdapterSnapshot::AddExtra(std::uint32_t index, const LinkDhcp& lease, const ResolverIndex& resolver) {
    LinkExtra extra;
    extra.index = index;
    const std::string_view suffix = !lease.domain.empty() ? std::string_view(lease.domain) : resolver.SearchDomain(index);
    if (!suffix.empty()) extra.dnsSuffix = Text(suffix);
    const std::vector<std::string>& servers = resolver.Ipv6Servers(index);
    if (&servers != &resolver.SystemIpv6Servers()) {
        extra.ipv6Servers = static_cast<std::uint32_t>(ipv6ServerLists_.size());
        ipv6ServerLists_.push_back(servers);
    }
    extra.leaseObtained = lease.leaseObtained.value_or(0);
    extra.leaseExpires = lease.leaseExpires.value_or(0);
    if (extra.dnsSuffix != 0 || extra.ipv6Servers != 0 || extra.leaseObtained != 0 || extra.leaseExpires != 0) {
        extras_.push_back(extra);
    }
}

std::size_t AdapterSnapshot::RecordBytes() const {
    // Describe gives at least one address and one gateway entry and at most
    // one DHCP server: only address and gateway lists add entries beyond the
    // ones a record embeds. Should the two disagree, the layout stops at this
    // count with kResultInvalidData.
    const auto extra = [](std::uint32_t first, std::uint32_t end) -> std::size_t {
        return end - first > 1 ? end - first - 1 : 0;
    };
    std::size_t bytes = 0;
    for (const LinkFacts& facts : facts_) {
        bytes += detail::RecordBytes(extra(facts.firstAddress, facts.endAddress) +
                                     extra(facts.firstGateway, facts.endGateway));
    }
    return bytes;
}

std::uint32_t AdapterSnapshot::LayOutAdapters(void* buffer, std::uint32_t* length) const {
    // With the size known, a buffer that is too small is told so before any
    // adapter is described; the pages of one that fits are asked for at once.
    const std::size_t needed = RecordBytes();
    if (buffer != nullptr && length != nullptr && *length >= needed) PrepareForWriting(buffer, needed);
    // Each record is described into the same object in turn.
    AdapterDescription scratch;
    return varnholt::LayOutAdapters(
        Positions(kernel_.links.size()), needed,
        [&](std::size_t position) -> const AdapterDescription& {
            Describe(position, scratch);
            return scratch;
        },
        buffer, length);
}

std::uint32_t AdapterSnapshot::LayOutPerAdapter(std::uint32_t index, void* buffer, std::uint32_t* length) const {
    const std::size_t position = Position(index);
    if (position == kNone) return kResultNoData;
    const LinkFacts& facts = facts_[position];
    return varnholt::LayOutPerAdapter(facts.dhcpEnabled || facts.autoconfigActive ? 1 : 0,
                                      facts.autoconfigActive ? 1 : 0, serverLists_[facts.dnsServers], buffer,
                                      length);
}

std::vector<LinkDetails> AdapterSnapshot::DescribeDetails(KernelIpv6State ipv6, const RootFiles& files) const {
    // As for IPv4: addresses by link in kernel order, each once; gateways by
    // link, lowest metric first, each address once per link.
    StableSortUnlessSorted(ipv6.addresses,
                           [](const KernelAddress6& a, const KernelAddress6& b) { return a.index < b.index; });
    DropRepeats(ipv6.addresses, Address6Before);
    OrderGateways(ipv6.gateways);
    const std::vector<KernelGateway6>& gateways = ipv6.gateways;

    // The speeds of one ethtool dump where the kernel gave it, else each
    // link's sysfs file.
    std::sort(ipv6.speeds.begin(), ipv6.speeds.end(),
              [](const KernelLinkSpeed& a, const KernelLinkSpeed& b) { return a.index < b.index; });
    std::optional<LinkSpeeds> sysfsSpeeds;
    if (!ipv6.speedsRead) sysfsSpeeds.emplace(files);
    const auto speedOf = [&](const KernelLink& link) -> std::optional<std::uint64_t> {
        if (sysfsSpeeds) return sysfsSpeeds->Of(link.Name());
        const auto found = std::lower_bound(ipv6.speeds.begin(), ipv6.speeds.end(), link.index,
                                            [](const KernelLinkSpeed& speed, std::uint32_t index) {
                                                return speed.index < index;
                                            });
        if (found == ipv6.speeds.end() || found->index != link.index) return std::nullopt;
        if (found->megabits == KernelLinkSpeed::kUnknown) return std::nullopt;
        return MegabitsAsBitsPerSecond(found->megabits);
    };
    std::vector<LinkDetails> all(kernel_.links.size());
    std::size_t nextState = 0, nextAddress = 0, nextGateway = 0, nextExtra = 0;
    for (std::size_t position = 0; position < all.size(); ++position) {
        const KernelLink& link = kernel_.links[position];
        LinkDetails& details = all[position];
        details.index = link.index;
        // The kernel knows no speed of a link that is not up: its file is
        // not read.
        bool up = true;
        if (const auto [state, stateEnd] = RangeOf(kernel_.linkStates, nextState, link.index); state != stateEnd) {
            details.mtu = state->mtu;
            details.operStatus = OperStatusOf(state->operState);
            up = state->up;
        }
        if (up) details.linkSpeed = speedOf(link);
        const auto [firstAddress, endAddress] = RangeOf(ipv6.addresses, nextAddress, link.index);
        for (const KernelAddress6* address = firstAddress; address != endAddress; ++address) {
            details.ipv6Addresses.push_back({address->address, address->prefixLength, AddressStateOf(address->flags),
                                             address->preferredLifetime, address->validLifetime});
        }
        const auto [firstGateway, endGateway] = RangeOf(gateways, nextGateway, link.index);
        for (const KernelGateway6* gateway = firstGateway; gateway != endGateway; ++gateway) {
            details.ipv6Gateways.push_back(gateway->gateway);
        }
        std::uint32_t servers = 0;
        if (const auto [extra, extraEnd] = RangeOf(extras_, nextExtra, link.index); extra != extraEnd) {
            servers = extra->ipv6Servers;
            if (extra->dnsSuffix != 0) details.dnsSuffix = texts_[extra->dnsSuffix];
        }
        details.ipv6DnsServers = ipv6ServerLists_[servers];
    }
    return all;
}

namespace {

// An IPv6 address as the layout writes it: a link-local one carries the link
// as its zone, as Windows gives them.
IpAddressBytes Ipv6AddressBytes(const Ipv6Bytes& bytes, std::uint32_t index) {
    const bool linkLocal = bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
    return IpAddressBytes::Ipv6(bytes, linkLocal ? index : 0);
}

// An address given as text (a DNS server of the files), as the layout writes
// it; nothing for text that is no address of `family`.
std::optional<IpAddressBytes> AddressBytes(const std::string& text, int family, std::uint32_t index) {
    Ipv6Bytes bytes{};
    if (::inet_pton(family, text.c_str(), bytes.data()) != 1) return std::nullopt;
    if (family == AF_INET6) return Ipv6AddressBytes(bytes, index);
    IpAddressBytes address;
    address.ipv6 = false;
    address.bytes = bytes;
    return address;
}

IpAddressBytes Ipv4Bytes(std::uint32_t networkOrder) {
    IpAddressBytes address;
    address.ipv6 = false;
    std::memcpy(address.bytes.data(), &networkOrder, sizeof networkOrder);
    return address;
}

// OperStatus and AddressState carry the numbers of IF_OPER_STATUS and
// IP_DAD_STATE: the records take them as they are.
static_assert(static_cast<int>(OperStatus::kUp) == IfOperStatusUp &&
              static_cast<int>(OperStatus::kDown) == IfOperStatusDown &&
              static_cast<int>(OperStatus::kTesting) == IfOperStatusTesting &&
              static_cast<int>(OperStatus::kUnknown) == IfOperStatusUnknown &&
              static_cast<int>(OperStatus::kDormant) == IfOperStatusDormant &&
              static_cast<int>(OperStatus::kNotPresent) == IfOperStatusNotPresent &&
              static_cast<int>(OperStatus::kLowerLayerDown) == IfOperStatusLowerLayerDown);
static_assert(static_cast<int>(AddressState::kTentative) == IpDadStateTentative &&
              static_cast<int>(AddressState::kDuplicate) == IpDadStateDuplicate &&
              static_cast<int>(AddressState::kDeprecated) == IpDadStateDeprecated &&
              static_cast<int>(AddressState::kPreferred) == IpDadStatePreferred);

}  // namespace

std::vector<AdapterAddressesDescription> AdapterSnapshot::DescribeAddresses(const std::vector<LinkDetails>& details,
                                                                             std::uint32_t family,
                                                                             std::uint32_t flags) const {
    const bool ipv4 = family != AF_INET6, ipv6 = family != AF_INET;
    const bool unicast = (flags & GAA_FLAG_SKIP_UNICAST) == 0, dns = (flags & GAA_FLAG_SKIP_DNS_SERVER) == 0;
    const bool gateways = (flags & GAA_FLAG_INCLUDE_GATEWAYS) != 0;
    std::vector<AdapterAddressesDescription> all;
    all.reserve(details.size());
    for (std::size_t position = 0; position < details.size() && position < kernel_.links.size(); ++position) {
        const KernelLink& link = kernel_.links[position];
        const LinkFacts& facts = facts_[position];
        const LinkDetails& detail = details[position];
        AdapterAddressesDescription& adapter = all.emplace_back();
        adapter.index = link.index;
        adapter.name = link.Name();
        adapter.friendlyName = link.Name();
        adapter.description = texts_[facts.description];
        adapter.dnsSuffix = detail.dnsSuffix.value_or("");
        std::copy(link.address.begin(), link.address.end(), adapter.physicalAddress.begin());
        adapter.physicalAddressLength = std::min<std::uint32_t>(link.addressLength, 8);
        adapter.mtu = detail.mtu;
        adapter.type = facts.type;
        adapter.operStatus = static_cast<IF_OPER_STATUS>(detail.operStatus);
        adapter.transmitLinkSpeed = adapter.receiveLinkSpeed = detail.linkSpeed.value_or(kUnknownLinkSpeed);
        if (unicast && ipv4) {
            for (std::uint32_t i = facts.firstAddress; i != facts.endAddress; ++i) {
                const KernelAddress& address = kernel_.addresses[i];
                UnicastAddressDescription entry;
                entry.address = Ipv4Bytes(address.address);
                entry.prefixLength = address.prefixLength;
                entry.validLifetime = address.validSeconds;
                entry.preferredLifetime = address.preferredSeconds;
                adapter.unicastAddresses.push_back(entry);
            }
        }
        if (unicast && ipv6) {
            for (const LinkIpv6Address& address : detail.ipv6Addresses) {
                UnicastAddressDescription entry;
                entry.address = Ipv6AddressBytes(address.address, link.index);
                entry.prefixLength = address.prefixLength;
                entry.dadState = static_cast<IP_DAD_STATE>(address.state);
                entry.preferredLifetime = address.preferredLifetime;
                entry.validLifetime = address.validLifetime;
                adapter.unicastAddresses.push_back(entry);
            }
        }
        if (gateways && ipv4) {
            for (std::uint32_t i = facts.firstGateway; i != facts.endGateway; ++i) {
                adapter.gateways.push_back(Ipv4Bytes(kernel_.gateways[i].gateway));
            }
        }
        if (gateways && ipv6) {
            for (const Ipv6Bytes& gateway : detail.ipv6Gateways) {
                adapter.gateways.push_back(Ipv6AddressBytes(gateway, link.index));
            }
        }
        if (dns && ipv4) {
            for (const AddressEntry& server : serverLists_[facts.dnsServers]) {
                if (const auto bytes = AddressBytes(server.address, AF_INET, link.index)) {
                    adapter.dnsServers.push_back(*bytes);
                }
            }
        }
        if (dns && ipv6) {
            for (const std::string& server : detail.ipv6DnsServers) {
                if (const auto bytes = AddressBytes(server, AF_INET6, link.index)) adapter.dnsServers.push_back(*bytes);
            }
        }
    }
    return all;
}

AdapterSnapshot DescribeAdapters(KernelState state, const RootFiles& files, bool explain) {
    return DescribeAdapters(std::move(state), files, SecondsSinceEpoch(), explain);
}

std::vector<std::string> AdapterSnapshot::EvidenceFor(std::uint32_t index) const {
    const auto found = evidence_.find(index);
    return found == evidence_.end() ? std::vector<std::string>{} : found->second;
}

AdapterSnapshot DescribeAdapters(KernelState state, const RootFiles& files, std::int64_t now, bool explain) {
    // Adapters are listed by index; addresses keep kernel order within a link.
    StableSortUnlessSorted(state.links, [](const KernelLink& a, const KernelLink& b) { return a.index < b.index; });
    StableSortUnlessSorted(state.addresses,
                           [](const KernelAddress& a, const KernelAddress& b) { return a.index < b.index; });
    StableSortUnlessSorted(state.linkStates,
                           [](const KernelLinkState& a, const KernelLinkState& b) { return a.index < b.index; });
    DropRepeats(state.links, [](const KernelLink&, const KernelLink&) { return false; });
    DropRepeats(state.linkStates, [](const KernelLinkState&, const KernelLinkState&) { return false; });
    DropRepeats(state.addresses, AddressBefore);
    // In another network namespace than the network managers' the files
    // they name by interface index describe other links. Which namespace
    // this is, is found out only when such a file is there to read.
    const IndexedFilesRule indexed([&files] { return IndexedFilesFor(NetworkNamespaceOfInit(files)); });
    const LeaseIndex leases(files, state.links, state.addresses, now, indexed,
                            [&state](const KernelLink& link) { return std::string_view(state.KindOf(link)); }, explain);
    const ResolverIndex resolver(files, state.links, indexed);
    // A copy, made after the two indexes: it keeps what they settled.
    const DeviceLookup devices(files, indexed);

    OrderGateways(state.gateways);
    const std::vector<KernelGateway>& gateways = state.gateways;
    std::vector<std::uint32_t>& dhcpRouteLinks = state.dhcpRouteLinks;
    std::sort(dhcpRouteLinks.begin(), dhcpRouteLinks.end());

    AdapterSnapshot snapshot;
    // Server list 0 is the system's, which most links use.
    snapshot.serverLists_.push_back(ServerEntries(resolver.SystemServers()));
    snapshot.ipv6ServerLists_.push_back(resolver.SystemIpv6Servers());
    snapshot.facts_.reserve(state.links.size());
    std::size_t nextAddress = 0, nextGateway = 0;
    for (const KernelLink& link : state.links) {
        AdapterSnapshot::LinkFacts facts;
        const std::string& kind = state.KindOf(link);
        const LinkDevice device = devices.For(link.index, link.Name(), link.arpType, kind, link.hasDevice);
        facts.type = static_cast<std::uint16_t>(AdapterTypeOf(link.arpType, device.wireless));
        facts.description = snapshot.Text(!device.description.empty() ? std::string_view(device.description)
                                           : !kind.empty()             ? std::string_view(kind)
                                                                       : link.Name());

        bool dhcp = std::binary_search(dhcpRouteLinks.begin(), dhcpRouteLinks.end(), link.index);
        const auto [firstAddress, endAddress] = RangeOf(state.addresses, nextAddress, link.index);
        facts.firstAddress = static_cast<std::uint32_t>(firstAddress - state.addresses.data());
        facts.endAddress = static_cast<std::uint32_t>(endAddress - state.addresses.data());
        std::vector<std::string> evidence;
        if (explain && dhcp) {
            evidence.push_back("the kernel: a route through " + std::string(link.Name()) +
                               " was installed by a DHCP client (protocol dhcp): DHCP is on");
        }
        for (const KernelAddress* address = firstAddress; address != endAddress; ++address) {
            if (address->finiteLifetime) dhcp = true;
            if (explain && address->finiteLifetime) {
                evidence.push_back("the kernel: address " + DottedIpv4(ntohl(address->address)) +
                                   " has a limited lifetime, as a DHCP client's addresses do: DHCP is on");
            }
            if (IsLinkLocal(ntohl(address->address))) facts.autoconfigActive = true;
        }
        const auto [firstGateway, endGateway] = RangeOf(gateways, nextGateway, link.index);
        facts.firstGateway = static_cast<std::uint32_t>(firstGateway - gateways.data());
        facts.endGateway = static_cast<std::uint32_t>(endGateway - gateways.data());

        const LinkDhcp lease = leases.For(link.index);
        if (lease.enabled) dhcp = true;
        if (!lease.server.empty()) facts.dhcpServer = snapshot.Text(lease.server);
        facts.dhcpEnabled = dhcp;

        const ManagerDns* manager = leases.DnsOf(link.index);
        LinkDnsSources dnsFrom;
        const auto dns = LinkDnsServers(resolver.LinkServers(link.index), manager, lease.dns, &dnsFrom);
        if (explain) {
            for (std::string& line : leases.EvidenceFor(link.index)) evidence.push_back(std::move(line));
            evidence.push_back(DnsEvidence(files, resolver, link.index, dnsFrom, dns.has_value()));
            snapshot.evidence_[link.index] = std::move(evidence);
        }
        if (dns) {
            facts.dnsServers = static_cast<std::uint32_t>(snapshot.serverLists_.size());
            snapshot.serverLists_.push_back(ServerEntries(*dns));
        }
        snapshot.facts_.push_back(facts);
        snapshot.AddExtra(link.index, lease, resolver);
    }
    snapshot.kernel_ = std::move(state);
    return snapshot;
}

}  // namespace varnholt

#include "snapshot.h"

#include <arpa/inet.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>

#include "base/text.h"
#include "sources/linux/device/device.h"
#include "sources/linux/dhcp/lease_index.h"
#include "sources/linux/system/network_namespace.h"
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

AdapterSnapshot DescribeAdapters(KernelState state, const RootFiles& files) {
    return DescribeAdapters(std::move(state), files, SecondsSinceEpoch());
}

AdapterSnapshot DescribeAdapters(KernelState state, const RootFiles& files, std::int64_t now) {
    // Adapters are listed by index; addresses keep kernel order within a link.
    StableSortUnlessSorted(state.links, [](const KernelLink& a, const KernelLink& b) { return a.index < b.index; });
    StableSortUnlessSorted(state.addresses,
                           [](const KernelAddress& a, const KernelAddress& b) { return a.index < b.index; });
    DropRepeats(state.links, [](const KernelLink&, const KernelLink&) { return false; });
    DropRepeats(state.addresses, AddressBefore);
    // In another network namespace than the network managers' the files
    // they name by interface index describe other links. Which namespace
    // this is, is found out only when such a file is there to read.
    const IndexedFilesRule indexed([&files] { return IndexedFilesFor(NetworkNamespaceOfInit(files)); });
    const LeaseIndex leases(files, state.links, state.addresses, now, indexed,
                            [&state](const KernelLink& link) { return std::string_view(state.KindOf(link)); });
    const ResolverIndex resolver(files, state.links, indexed);
    // A copy, made after the two indexes: it keeps what they settled.
    const DeviceLookup devices(files, indexed);

    // Gateways by link, lowest metric first (kernel order among equals), each
    // address once per link, where its best route puts it: further routes
    // through it (other metrics, `tos` routes, multipath hops, nexthop group
    // members) add no entry.
    std::vector<KernelGateway>& gateways = state.gateways;
    StableSortUnlessSorted(gateways, [](const KernelGateway& a, const KernelGateway& b) {
        return a.index != b.index ? a.index < b.index : a.metric < b.metric;
    });
    DropRepeats(gateways, [](const KernelGateway& a, const KernelGateway& b) { return a.gateway < b.gateway; });
    std::vector<std::uint32_t>& dhcpRouteLinks = state.dhcpRouteLinks;
    std::sort(dhcpRouteLinks.begin(), dhcpRouteLinks.end());

    AdapterSnapshot snapshot;
    // Server list 0 is the system's, which most links use.
    snapshot.serverLists_.push_back(ServerEntries(resolver.SystemServers()));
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
        for (const KernelAddress* address = firstAddress; address != endAddress; ++address) {
            if (address->finiteLifetime) dhcp = true;
            if (IsLinkLocal(ntohl(address->address))) facts.autoconfigActive = true;
        }
        const auto [firstGateway, endGateway] = RangeOf(gateways, nextGateway, link.index);
        facts.firstGateway = static_cast<std::uint32_t>(firstGateway - gateways.data());
        facts.endGateway = static_cast<std::uint32_t>(endGateway - gateways.data());

        const LinkDhcp lease = leases.For(link.index);
        if (lease.enabled) dhcp = true;
        if (!lease.server.empty()) facts.dhcpServer = snapshot.Text(lease.server);
        facts.dhcpEnabled = dhcp;

        const std::vector<std::string>* dns = resolver.LinkServers(link.index);
        if (dns == nullptr && !lease.dns.empty()) dns = &lease.dns;
        if (dns != nullptr) {
            facts.dnsServers = static_cast<std::uint32_t>(snapshot.serverLists_.size());
            snapshot.serverLists_.push_back(ServerEntries(*dns));
        }
        snapshot.facts_.push_back(facts);
    }
    snapshot.kernel_ = std::move(state);
    return snapshot;
}

}  // namespace varnholt

#include "sources/linux/snapshot.h"

#include <arpa/inet.h>

#include <algorithm>

#include "base/text.h"
#include "sources/linux/device.h"
#include "sources/linux/leases.h"
#include "sources/linux/network_namespace.h"
#include "sources/linux/resolver.h"

namespace varnholt {
namespace {

std::string MaskText(unsigned prefixLength) {
    return DottedIpv4(prefixLength == 0 ? 0 : ~std::uint32_t{0} << (32 - std::min(prefixLength, 32u)));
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

// Drops the entries of `items` (sorted by index) that repeat an earlier entry
// of the same index, keeping the order of the rest. A dump that the kernel
// interrupted may list a link, an address or a route twice.
template <typename Item, typename Same>
void DropRepeats(std::vector<Item>& items, Same same) {
    std::size_t kept = 0, indexStart = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (kept > 0 && items[kept - 1].index != items[i].index) indexStart = kept;
        const auto repeats = [&](const Item& earlier) { return same(earlier, items[i]); };
        if (std::any_of(items.begin() + static_cast<std::ptrdiff_t>(indexStart),
                        items.begin() + static_cast<std::ptrdiff_t>(kept), repeats)) {
            continue;
        }
        if (kept != i) items[kept] = std::move(items[i]);
        ++kept;
    }
    items.resize(kept);
}

}  // namespace

const PerAdapterDescription* AdapterSnapshot::Find(std::uint32_t index) const {
    const auto found = std::lower_bound(adapters.begin(), adapters.end(), index,
                                        [](const AdapterDescription& a, std::uint32_t i) { return a.index < i; });
    if (found == adapters.end() || found->index != index) return nullptr;
    return &perAdapter[static_cast<std::size_t>(found - adapters.begin())];
}

AdapterSnapshot DescribeAdapters(KernelState state, const RootFiles& files) {
    // Adapters are listed by index; addresses keep kernel order within a link.
    std::stable_sort(state.links.begin(), state.links.end(),
                     [](const KernelLink& a, const KernelLink& b) { return a.index < b.index; });
    std::stable_sort(state.addresses.begin(), state.addresses.end(),
                     [](const KernelAddress& a, const KernelAddress& b) { return a.index < b.index; });
    DropRepeats(state.links, [](const KernelLink&, const KernelLink&) { return true; });
    DropRepeats(state.addresses, [](const KernelAddress& a, const KernelAddress& b) {
        return a.address == b.address && a.prefixLength == b.prefixLength;
    });
    std::vector<std::pair<std::uint32_t, std::string>> names;
    std::vector<std::uint32_t> indexes;
    names.reserve(state.links.size());
    indexes.reserve(state.links.size());
    for (const KernelLink& link : state.links) {
        names.emplace_back(link.index, link.name);
        indexes.push_back(link.index);
    }
    // In another network namespace than the network managers' the files
    // they name by interface index describe other links.
    const IndexedFiles indexed = IndexedFilesFor(NetworkNamespaceOfInit(files));
    const LeaseIndex leases(files, names, indexed);
    const ResolverIndex resolver(files, indexes, indexed);
    const DeviceLookup devices(files, indexed);

    // Gateways by link, lowest metric first (kernel order among equals).
    std::vector<KernelGateway>& gateways = state.gateways;
    std::stable_sort(gateways.begin(), gateways.end(), [](const KernelGateway& a, const KernelGateway& b) {
        return a.index != b.index ? a.index < b.index : a.metric < b.metric;
    });
    DropRepeats(gateways, [](const KernelGateway& a, const KernelGateway& b) {
        return a.gateway == b.gateway && a.metric == b.metric;
    });
    std::vector<std::uint32_t>& dhcpRouteLinks = state.dhcpRouteLinks;
    std::sort(dhcpRouteLinks.begin(), dhcpRouteLinks.end());

    AdapterSnapshot snapshot;
    snapshot.adapters.reserve(state.links.size());
    snapshot.perAdapter.reserve(state.links.size());
    std::size_t nextAddress = 0, nextGateway = 0;
    for (const KernelLink& link : state.links) {
        AdapterDescription info;
        PerAdapterDescription perAdapter;
        info.name = link.name;
        info.index = link.index;
        info.address = link.address;
        info.addressLength = std::min<std::uint32_t>(link.addressLength, 8);

        const LinkDevice device = devices.For(link.index, link.name, link.arpType, link.kind, link.hasDevice);
        info.type = AdapterTypeOf(link.arpType, device.wireless);
        info.description = !device.description.empty() ? device.description
                           : !link.kind.empty()        ? link.kind
                                                       : link.name;

        bool dhcp = std::binary_search(dhcpRouteLinks.begin(), dhcpRouteLinks.end(), link.index);
        const auto [firstAddress, endAddress] = RangeOf(state.addresses, nextAddress, link.index);
        for (const KernelAddress* address = firstAddress; address != endAddress; ++address) {
            const std::uint32_t hostOrder = ntohl(address->address);
            info.ipAddresses.push_back({DottedIpv4(hostOrder), MaskText(address->prefixLength)});
            if (address->finiteLifetime) dhcp = true;
            if (IsLinkLocal(hostOrder)) perAdapter.autoconfigActive = 1;
        }
        if (info.ipAddresses.empty()) info.ipAddresses.push_back({"0.0.0.0", "0.0.0.0"});

        const auto [firstGateway, endGateway] = RangeOf(gateways, nextGateway, link.index);
        for (const KernelGateway* gateway = firstGateway; gateway != endGateway; ++gateway) {
            info.gateways.push_back({DottedIpv4(ntohl(gateway->gateway)), "255.255.255.255"});
        }
        if (info.gateways.empty()) info.gateways.push_back({"0.0.0.0", "0.0.0.0"});

        const LeaseInfo lease = leases.For(link.index, link.name);
        if (lease.found) dhcp = true;
        if (!lease.server.empty()) info.dhcpServer.push_back({lease.server, "255.255.255.255"});
        info.dhcpEnabled = dhcp ? 1 : 0;
        perAdapter.autoconfigEnabled = dhcp || perAdapter.autoconfigActive != 0 ? 1 : 0;

        const std::vector<std::string>* dns = resolver.LinkServers(link.index);
        if (dns == nullptr && !lease.dns.empty()) dns = &lease.dns;
        if (dns == nullptr) dns = &resolver.SystemServers();
        for (const std::string& server : *dns) perAdapter.dnsServers.push_back({server, ""});

        snapshot.adapters.push_back(std::move(info));
        snapshot.perAdapter.push_back(std::move(perAdapter));
    }
    return snapshot;
}

}  // namespace varnholt

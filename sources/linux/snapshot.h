// One consistent picture of every adapter, put together from the kernel's
// state and the network manager's files.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "sources/layout/adapter_addresses_layout.h"
#include "sources/layout/adapter_layout.h"
#include "sources/linux/system/files.h"
#include "sources/linux/kernel/netlink.h"
#include "sources/linux/link_details.h"

namespace varnholt {

class ResolverIndex;
struct LinkDhcp;

// Holds the kernel's links, addresses and gateways as read, and per link the
// few facts the files add: a thousand adapters take a few hundred bytes each.
// Their records are laid out from it when asked for.
class AdapterSnapshot {
public:
    // Behaves as GetAdaptersInfo: every adapter, in ascending index order.
    std::uint32_t LayOutAdapters(void* buffer, std::uint32_t* length) const;

    // Whether interface `index` is one of the adapters.
    bool Has(std::uint32_t index) const { return Position(index) != kNone; }

    // Behaves as GetPerAdapterInfo for adapter `index`: kResultNoData when it
    // is not one of the adapters.
    std::uint32_t LayOutPerAdapter(std::uint32_t index, void* buffer, std::uint32_t* length) const;

    // What the JSON report adds for every adapter, in the same order: the
    // link states of the snapshot, the IPv6 addresses and default routes of
    // `ipv6` (of links the snapshot has), the servers and suffixes the files
    // told, and each link's speed, read now below `files`' root.
    std::vector<LinkDetails> DescribeDetails(KernelIpv6State ipv6, const RootFiles& files) const;

    // The IP_ADAPTER_ADDRESSES descriptions of every adapter, from
    // `details` (DescribeDetails' answer) and the snapshot's IPv4 facts:
    // the addresses, gateways and DNS servers of `family` (AF_UNSPEC for
    // both), each kind unless a GAA_FLAG_* bit of `flags` leaves it out
    // (gateways only with GAA_FLAG_INCLUDE_GATEWAYS), as Windows lists them.
    std::vector<AdapterAddressesDescription> DescribeAddresses(const std::vector<LinkDetails>& details,
                                                               std::uint32_t family, std::uint32_t flags) const;

    // The evidence behind adapter `index`'s DHCP and DNS facts, one line per
    // source looked at; empty unless the snapshot was taken explaining.
    std::vector<std::string> EvidenceFor(std::uint32_t index) const;

private:
    friend AdapterSnapshot DescribeAdapters(KernelState state, const RootFiles& files, std::int64_t now,
                                            bool explain);

    // What the files, routes and addresses add to a kernel link, in 32
    // bytes: a thousand links' facts take 32,000 bytes, eight pages.
    struct LinkFacts {
        std::uint16_t type = 0;  // the adapter types go up to 144
        bool dhcpEnabled = false;
        bool autoconfigActive = false;
        std::uint32_t description = 0;  // in texts_
        std::uint32_t dhcpServer = 0;   // in texts_; 0 for none
        std::uint32_t dnsServers = 0;   // in serverLists_
        std::uint32_t firstAddress = 0, endAddress = 0;  // in kernel_.addresses
        std::uint32_t firstGateway = 0, endGateway = 0;  // in kernel_.gateways
    };
    static_assert(sizeof(LinkFacts) == 32);

    // What only the JSON report shows, for the few links where it is not the
    // default (no DNS suffix, the system's IPv6 servers, no lease times):
    // kept apart so that the text report's facts stay as they are.
    struct LinkExtra {
        std::uint32_t index = 0;
        std::uint32_t ipv6Servers = 0;  // in ipv6ServerLists_
        std::uint32_t dnsSuffix = 0;    // in texts_; 0 for none
        // Of the lease that counts, in seconds since 1970 (UTC); 0: not known.
        std::int64_t leaseObtained = 0, leaseExpires = 0;
    };
    // The extra of link `index`, or null.
    const LinkExtra* ExtraOf(std::uint32_t index) const;
    static constexpr std::size_t kNone = ~std::size_t{0};

    std::size_t Position(std::uint32_t index) const;
    // The bytes that LayOutAdapters needs.
    std::size_t RecordBytes() const;
    // Fills `into` with the adapter at `position`, reusing its storage.
    void Describe(std::size_t position, AdapterDescription& into) const;
    // The position of `text` in texts_, added unless it is the last one.
    std::uint32_t Text(std::string_view text);
    // Keeps what link `index` has of its own for the JSON report: the DNS
    // suffix (the lease's domain, else resolved's first search domain), IPv6
    // servers other than the system's and the lease's times.
    void AddExtra(std::uint32_t index, const LinkDhcp& lease, const ResolverIndex& resolver);

    KernelState kernel_;              // links in index order, no repeats
    std::vector<LinkFacts> facts_;    // same positions as kernel_.links
    std::vector<std::string> texts_{std::string()};
    // DNS server lists as the per-adapter records list them (no masks).
    std::vector<std::vector<AddressEntry>> serverLists_;
    std::vector<LinkExtra> extras_;  // by index
    // IPv6 DNS server lists; list 0 is the system's.
    std::vector<std::vector<std::string>> ipv6ServerLists_;

    std::unordered_map<std::uint32_t, std::vector<std::string>> evidence_;  // only when explaining
};

// Describes every link of `state`, reading leases, resolver state and device
// information below `files`' root. Leases are weighed at the time `now`
// (seconds since 1970-01-01 UTC), by default the current time. With
// `explain` the snapshot keeps the evidence of every source looked at.
AdapterSnapshot DescribeAdapters(KernelState state, const RootFiles& files, std::int64_t now,
                                 bool explain = false);
AdapterSnapshot DescribeAdapters(KernelState state, const RootFiles& files, bool explain = false);

}  // namespace varnholt

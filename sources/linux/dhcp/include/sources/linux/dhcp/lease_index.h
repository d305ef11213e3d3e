// What the DHCP clients of a Linux system tell of their leases and where
// they run: systemd-networkd, NetworkManager (its internal client and
// dhclient), a stand-alone dhclient, dhcpcd, ConnMan and busybox udhcpc,
// each asked by its own reader and weighed by one rule (LeaseCandidates).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sources/linux/dhcp/lease_candidates.h"
#include "sources/linux/dns/link_dns.h"
#include "sources/linux/kernel/netlink.h"
#include "sources/linux/system/files.h"
#include "sources/linux/system/indexed_files.h"

namespace varnholt {

// Every client's leases and running DHCP clients below a root, weighed once
// per snapshot as LeaseCandidates weighs them: a lease counts for a link only
// while its address is on the link and it has not expired, and of several
// the newest. Each folder is listed once and only files that belong to a
// present link are read.
class LeaseIndex {
public:
    // `links` and `addresses`: the kernel's; `now`: seconds since 1970 UTC.
    // With IndexedFiles::kIgnore the files named by index (networkd, the
    // NetworkManager device state) are not read. `kindOf`: a link's kind
    // ("veth", "bridge"), where known. With `explain`, keeps the evidence of
    // every file, process and bus looked at (EvidenceFor).
    using LinkKindOf = std::function<std::string_view(const KernelLink&)>;
    LeaseIndex(const RootFiles& files, const std::vector<KernelLink>& links,
               const std::vector<KernelAddress>& addresses, std::int64_t now,
               const IndexedFilesRule& indexed = IndexedFiles::kRead, const LinkKindOf& kindOf = {},
               bool explain = false);

    // What the clients tell of link `index`.
    LinkDhcp For(std::uint32_t index) const;

    // Each source looked at for link `index`, and whether it counted or why
    // not; empty unless made with `explain`.
    std::vector<std::string> EvidenceFor(std::uint32_t index) const;

    // What the manager of link `index` (systemd-networkd, NetworkManager,
    // dhcpcd) configured for its name servers, or nullptr where none says.
    const ManagerDns* DnsOf(std::uint32_t index) const;

private:
    std::unordered_map<std::uint32_t, LinkDhcp> byIndex_;
    std::unordered_map<std::uint32_t, std::vector<std::string>> evidence_;
    ManagerDnsByLink dns_;
};

}  // namespace varnholt

// systemd-networkd: its lease files (run/systemd/netif/leases/IFINDEX,
// KEY=VALUE lines, a form NetworkManager's internal client writes too) and
// the .network files its link state (run/systemd/netif/links/IFINDEX) names,
// which say whether it runs DHCPv4 on a link that holds no lease yet.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/linux/bus/system_bus.h"
#include "sources/linux/dhcp/lease_candidates.h"
#include "sources/linux/dns/link_dns.h"
#include "sources/linux/system/files.h"

namespace varnholt {

// A systemd-networkd lease: KEY=VALUE lines, with ADDRESS=,
// SERVER_ADDRESS=, DNS= and LIFETIME=, the lease time, which ends the lease
// that long after `written` (when the file was written: networkd writes it
// anew with each lease it gets). Found only when ADDRESS= holds an IPv4
// address and LIFETIME=, where given, can be read: any other file there is
// no lease, and a lease whose end cannot be read might be over.
LeaseInfo ParseNetworkdLease(std::string_view text, std::int64_t written);

// A LIFETIME= value in seconds: systemd 252 writes a number of seconds
// (4294967295 for an infinite lease), systemd 257 a time span as systemd
// writes them ("1h", "1d 12h 30min", "infinity"). LeaseInfo::kNever for an
// infinite lease; nothing when the value is neither.
std::optional<std::int64_t> NetworkdLifetime(std::string_view value);

// The .network file that systemd-networkd applies to a link and its
// drop-ins, in the order they apply (NETWORK_FILE= and
// NETWORK_FILE_DROPINS= of its link state), as absolute paths. Empty for a
// link networkd does not manage.
std::vector<std::string> NetworkdNetworkFiles(std::string_view linkState);

// Whether a .network file (or drop-in) turns DHCPv4 on or off: the last
// `DHCP=` of its [Network] sections (yes, true, on, 1 or ipv4: on; no,
// false, off, 0 or ipv6: off). Nothing when it does not say.
std::optional<bool> NetworkdDhcpV4(std::string_view networkFile);

// What a .network file (or drop-in) says of the link's name servers,
// applied over `dns` in the order networkd reads them: `UseDNS=` of its
// [DHCPv4] section (or the older [DHCP]) says whether the lease's servers
// are used; each `DNS=` of [Network] adds servers (an empty one drops those
// before it).
void ApplyNetworkdDns(std::string_view networkFile, ManagerDns& dns);

// Offers networkd's lease of every link that `isLink` accepts.
void OfferNetworkdLeases(const RootFiles& files, LeaseCandidates& candidates,
                         const std::function<bool(std::uint32_t)>& isLink);

// Whether systemd-networkd runs: its bus name, org.freedesktop.network1,
// is owned by root or by the user it runs as, systemd-network.
bool NetworkdRuns(const RootFiles& files, SystemBus& bus);

// Marks the links whose networkd .network file turns DHCPv4 on, while
// networkd runs (asked only where a link not yet known to use DHCP would
// be marked), and gives what the .network files of every link networkd
// manages say of its name servers. `isLink` says which index-named state
// files to read.
ManagerDnsByLink MarkNetworkdDhcpLinks(const RootFiles& files, LeaseCandidates& candidates,
                                       const std::function<bool(std::uint32_t)>& isLink, SystemBus& bus);

}  // namespace varnholt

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
#include "sources/linux/system/files.h"

namespace varnholt {

// A systemd-networkd lease: KEY=VALUE lines, with ADDRESS=,
// SERVER_ADDRESS= and DNS=. Found only when ADDRESS= holds an IPv4
// address: any other file there is no lease.
LeaseInfo ParseNetworkdLease(std::string_view text);

// The .network file that systemd-networkd applies to a link and its
// drop-ins, in the order they apply (NETWORK_FILE= and
// NETWORK_FILE_DROPINS= of its link state), as absolute paths. Empty for a
// link networkd does not manage.
std::vector<std::string> NetworkdNetworkFiles(std::string_view linkState);

// Whether a .network file (or drop-in) turns DHCPv4 on or off: the last
// `DHCP=` of its [Network] sections (yes, true, on, 1 or ipv4: on; no,
// false, off, 0 or ipv6: off). Nothing when it does not say.
std::optional<bool> NetworkdDhcpV4(std::string_view networkFile);

// Offers networkd's lease of every link that `isLink` accepts.
void OfferNetworkdLeases(const RootFiles& files, LeaseCandidates& candidates,
                         const std::function<bool(std::uint32_t)>& isLink);

// Whether systemd-networkd runs: its bus name, org.freedesktop.network1,
// is owned by root or by the user it runs as, systemd-network.
bool NetworkdRuns(const RootFiles& files, SystemBus& bus);

// Marks the links whose networkd .network file turns DHCPv4 on, while
// networkd runs (asked only where a link not yet known to use DHCP would
// be marked). `isLink` says which index-named state files to read.
void MarkNetworkdDhcpLinks(const RootFiles& files, LeaseCandidates& candidates,
                           const std::function<bool(std::uint32_t)>& isLink, SystemBus& bus);

}  // namespace varnholt

// Where a DHCP client runs on a link before it holds a lease (or after its
// server stopped answering): what the network managers' state and
// configuration say, and which dhclient processes are alive.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sources/linux/system/files.h"
#include "sources/linux/dhcp/lease_candidates.h"

namespace varnholt {

// The .network file that systemd-networkd applies to a link and its
// drop-ins, in the order they apply (NETWORK_FILE= and
// NETWORK_FILE_DROPINS= of its link state, run/systemd/netif/links/IFINDEX),
// as absolute paths. Empty for a link networkd does not manage.
std::vector<std::string> NetworkdNetworkFiles(std::string_view linkState);

// Whether a .network file (or drop-in) turns DHCPv4 on or off: the last
// `DHCP=` of its [Network] sections (yes, true, on, 1 or ipv4: on; no,
// false, off, 0 or ipv6: off). Nothing when it does not say.
std::optional<bool> NetworkdDhcpV4(std::string_view networkFile);

// A NetworkManager connection profile (keyfile): its UUID and whether its
// IPv4 method is "auto" (DHCP).
struct NetworkManagerProfile {
    std::string uuid;
    bool ipv4Auto = false;
};
NetworkManagerProfile ParseNetworkManagerProfile(std::string_view keyfile);

// The interface a dhclient pid file names: "dhclient.IFACE.pid" (ifupdown)
// or "dhclient-IFACE.pid"; "" for any other file name.
std::string DhclientPidFileInterface(std::string_view fileName);

// Marks the links whose networkd .network file turns DHCPv4 on. `isLink`
// says which index-named state files to read.
void MarkNetworkdDhcpLinks(const RootFiles& files, LeaseCandidates& candidates,
                           const std::function<bool(std::uint32_t)>& isLink);

// Marks the links whose active NetworkManager connection (by index, from the
// device states) has the IPv4 method "auto". The profiles are readable by
// root only.
void MarkNetworkManagerDhcpLinks(const RootFiles& files, LeaseCandidates& candidates,
                                 const std::vector<std::pair<std::uint32_t, std::string>>& connections);

// Marks the links of `managed` (NetworkManager's managed devices, by index)
// that NetworkManager says over the bus run its DHCPv4 client, as it says
// while a device waits for its first lease. The bus is asked only when one
// of them is not yet known to use DHCP.
void AskNetworkManagerDhcpLinks(const RootFiles& files, LeaseCandidates& candidates,
                                const std::vector<std::uint32_t>& managed);

// Marks the links that a live dhclient process serves, by its pid file in
// run/ or run/NetworkManager/ (proc/PID/comm must read "dhclient"). A
// process known to be in another network namespace serves another link of
// that name.
void MarkRunningDhclients(const RootFiles& files, LeaseCandidates& candidates);

}  // namespace varnholt

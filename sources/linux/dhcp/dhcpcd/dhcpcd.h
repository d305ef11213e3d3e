// What dhcpcd leaves on disk: its lease files (var/lib/dhcpcd), each the
// DHCP server's last reply as received, and its pid files (run/dhcpcd).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/linux/system/files.h"
#include "sources/linux/dhcp/lease_candidates.h"
#include "sources/linux/dns/link_dns.h"

namespace varnholt {

// The facts of one dhcpcd lease file.
struct DhcpcdLease {
    std::string address;                    // the address leased (the reply's yiaddr), dotted
    std::string server;                     // option 54, the server identifier; "" when absent
    std::vector<std::string> dns;           // option 6, in order
    std::optional<std::uint32_t> seconds;   // option 51; nothing when infinite or not given
    bool infinite = false;                  // option 51 is infinite (all ones)
    std::string domain{};                   // option 15, as LeaseDomainName reads it
};

// Reads a lease file: a BOOTP reply (op 2) with a leased address, the DHCP
// magic cookie and well-formed options, also where option 52 (overload)
// moves them into the file and sname fields. A file that is short, damaged
// or not an acknowledgement gives nothing: a cut file never gives a fact.
std::optional<DhcpcdLease> ParseDhcpcdLease(std::string_view bytes);

// The interfaces a file of var/lib/dhcpcd may be the IPv4 lease of, most
// likely first: "IFACE.lease" is IFACE's, "IFACE-SSID.lease" (a wireless
// network's) any prefix of it that ends before a '-'. Other files: none.
std::vector<std::string_view> DhcpcdLeaseInterfaces(std::string_view fileName);

// The interfaces a file of run/dhcpcd tells a dhcpcd runs IPv4 on, most
// likely first: "IFACE.pid" (both families) and "IFACE-4.pid" (IPv4 only).
// "IFACE-6.pid" (IPv6 only) and the manager's "pid" name none.
std::vector<std::string_view> DhcpcdPidInterfaces(std::string_view fileName);

// The IPv4 name servers of dhcpcd's resolv.conf hook state
// (run/dhcpcd/hook-state/resolv.conf/IFACE.dhcp, readable by anyone): its
// "nameserver ADDRESS" lines, all of them, in order.
std::vector<std::string> ParseDhcpcdResolvState(std::string_view text);

// What dhcpcd's configuration (etc/dhcpcd.conf) says of the name servers
// of interface `name`, its global options first and then those of its
// `interface NAME` block: `nooption domain_name_servers` leaves the
// lease's unused, `static domain_name_servers=...` sets servers of its
// own. Nothing where it says neither.
std::optional<ManagerDns> DhcpcdDns(std::string_view configuration, std::string_view name);

// What etc/dhcpcd.conf says of the name servers of each link that one of
// dhcpcd's lease or pid files names.
ManagerDnsByLink ReadDhcpcdDns(const RootFiles& files, const LeaseCandidates& candidates);

// Offers the lease of every file of var/lib/dhcpcd to the links it may be
// of; it ends its lease time after the file was last written (dhcpcd writes
// it anew with each reply), and one of infinite lease time never ends. The
// files are readable by root only.
void OfferDhcpcdLeases(const RootFiles& files, LeaseCandidates& candidates);

// Marks the links that a live dhcpcd runs IPv4 on, by its pid files in
// run/dhcpcd, which anyone may read, with the name servers of its hook
// state (which outlives dhcpcd, so it counts only while dhcpcd runs).
// dhcpcd's manager ("pid", for all interfaces) names no link: the links it
// serves are known by their leases, and while it runs, its leases that
// never end count on every link.
void MarkRunningDhcpcds(const RootFiles& files, LeaseCandidates& candidates);

}  // namespace varnholt

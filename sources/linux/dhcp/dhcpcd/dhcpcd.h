// What dhcpcd leaves on disk: its lease files (var/lib/dhcpcd), each the
// DHCP server's last reply as received, and its pid files (run/dhcpcd).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/linux/system/files.h"
#include "sources/linux/dhcp/lease_candidates.h"
#include "sources/linux/dns/link_dns.h"
#include "sources/linux/kernel/netlink.h"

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

// What etc/dhcpcd.conf says of the links dhcpcd's manager mode serves:
// its allowinterfaces and denyinterfaces patterns (fnmatch(3), separated by
// blanks or commas), the links named by an interface block, and whether
// IPv4 runs at all (not where ipv6only or noipv4 stands before the first
// block).
struct DhcpcdConfig {
    std::vector<std::string> allow, deny, named;
    bool ipv4 = true;
};
DhcpcdConfig ParseDhcpcdConfig(std::string_view text);

// Whether dhcpcd in manager mode runs DHCP on a link: one that no
// denyinterfaces pattern matches and, where allowinterfaces is given, one
// of its patterns does; and a link of an interface block, or else an
// Ethernet one (ARPHRD_ETHER) that is not a bridge or a TAP device, which
// dhcpcd leaves alone unless told (loopback, PPP and other types too).
bool DhcpcdManagerServes(const DhcpcdConfig& config, std::string_view name, std::uint16_t arpType,
                         std::string_view kind);

// What dhcpcd's files tell, each of its folders listed once and
// etc/dhcpcd.conf read once at most:
// - offers the lease of every file of var/lib/dhcpcd to the links it may be
//   of; it ends its lease time after the file was last written (dhcpcd
//   writes it anew with each reply), and one of infinite lease time never
//   ends. The files are readable by root only.
// - marks the links that a live dhcpcd runs IPv4 on, by its pid files in
//   run/dhcpcd, which anyone may read (root's, naming a dhcpcd of root's or
//   of the user "dhcpcd", as which its privilege separation runs it), with
//   the name servers of its hook state (which outlives dhcpcd, so it counts
//   only while dhcpcd runs). The manager's pid file ("pid", of dhcpcd
//   started without interfaces, as its own service starts it) marks every
//   link of `links` that it serves (DhcpcdManagerServes, by
//   etc/dhcpcd.conf; `kindOf` gives a link's kind, such as "bridge"), lease
//   or not.
// Gives what etc/dhcpcd.conf says of the name servers of each link that one
// of dhcpcd's lease or pid files names (DhcpcdDns).
ManagerDnsByLink ReadDhcpcd(const RootFiles& files, LeaseCandidates& candidates, const std::vector<KernelLink>& links,
                            const std::function<std::string_view(const KernelLink&)>& kindOf);

}  // namespace varnholt

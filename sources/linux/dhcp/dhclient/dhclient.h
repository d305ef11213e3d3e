// ISC dhclient: its lease databases (var/lib/dhcp/*.leases, and the
// dhclient-<uuid>-<if>.lease files of NetworkManager's dhclient plugin)
// and its pid files, which tell that it runs on a link without a lease.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sources/linux/system/files.h"
#include "sources/linux/dhcp/lease_candidates.h"

namespace varnholt {

// A lease block of a database and the interface its `interface "NAME";`
// statement names ("" when it names none).
using DhclientLease = std::pair<std::string, LeaseInfo>;

// dhclient's lease database, read as dhclient writes it: quoted strings are
// opaque wherever they stand, blocks nest, and only the top-level
// "lease { ... }" blocks are IPv4 leases ("lease6" blocks and any other are
// skipped). Gives every whole block in file order, with its interface name
// (escapes resolved), `fixed-address`, `expire` time, server and name
// servers, and when it was obtained (its `expire` less its
// `dhcp-lease-time`). A block cut off before its '}' or whose `expire` cannot be read
// is left out: what it lacks might have said it is over.
std::vector<DhclientLease> ParseDhclientLeases(std::string_view text);

// The time of a `renew`, `rebind` or `expire` statement's words after its
// keyword, in seconds since 1970-01-01 UTC: "W YYYY/MM/DD HH:MM:SS" (UTC,
// the weekday W ignored), "epoch N", or "never" (LeaseInfo::kNever).
// Nothing when they are none of these.
std::optional<std::int64_t> DhclientTime(const std::vector<std::string_view>& words);

// A database as it is read: whole when up to 1 MiB; else its last MiB from
// the first top-level statement that starts in it (the current leases are
// the last blocks). Nothing when it cannot be read.
std::optional<std::string> ReadDhclientDatabase(const RootFiles& files, std::string_view path);

// The interface a dhclient pid file names: "dhclient.IFACE.pid" (ifupdown)
// or "dhclient-IFACE.pid"; "" for any other file name.
std::string DhclientPidFileInterface(std::string_view fileName);

// Offers the blocks of every database of var/lib/dhcp to the links they
// name, and marks the links that a live dhclient process serves, by its pid
// file in run/ or run/NetworkManager/.
void ReadDhclient(const RootFiles& files, LeaseCandidates& candidates);

}  // namespace varnholt

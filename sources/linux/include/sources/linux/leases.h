// What the DHCP clients of a Linux system leave on disk about their leases:
// systemd-networkd, NetworkManager (its internal client and dhclient) and a
// stand-alone dhclient.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sources/linux/files.h"
#include "sources/linux/indexed_files.h"
#include "sources/linux/netlink.h"

namespace varnholt {

// One interface's DHCP lease as far as a file tells it.
struct LeaseInfo {
    bool found = false;               // a DHCP client holds a lease for the link
    std::string server;               // the DHCP server's IPv4 address, or ""
    std::vector<std::string> dns;     // IPv4 name servers that came with it
};

// A systemd-networkd lease (run/systemd/netif/leases/IFINDEX), also the form
// of NetworkManager's internal-client lease files: KEY=VALUE lines, with
// SERVER_ADDRESS= and DNS=. Found only when it holds an IPv4 address in
// ADDRESS= or SERVER_ADDRESS=: any other file there is no lease.
LeaseInfo ParseNetworkdLease(std::string_view text);

// dhclient's lease database, read as dhclient writes it: quoted strings are
// opaque wherever they stand, blocks nest, and only the top-level
// "lease { ... }" blocks are IPv4 leases ("lease6" blocks and any other are
// skipped). Each is keyed by the name its `interface "NAME";` statement's
// string stands for (escapes resolved); the last block of an interface is
// its current lease.
std::map<std::string, LeaseInfo, std::less<>> ParseDhclientLeases(std::string_view text);

// NetworkManager's device state (run/NetworkManager/devices/IFINDEX), a key
// file. It names a DHCPv4 lease through the DHCP option names that
// NetworkManager uses (dhcp_server_identifier, domain_name_servers).
LeaseInfo ParseNetworkManagerDeviceState(std::string_view text);

// The interface that a file in var/lib/NetworkManager holds a DHCPv4 lease
// for: "internal-<uuid>-<if>.lease" (format kNetworkd) or
// "dhclient-<uuid>-<if>.lease" (format kDhclient). Other files: kNone.
enum class LeaseFormat { kNone, kNetworkd, kDhclient };
struct LeaseFileName {
    LeaseFormat format = LeaseFormat::kNone;
    std::string interface;
};
LeaseFileName NetworkManagerLeaseFile(std::string_view fileName);

// Every lease that the files below a root tell of, gathered once per
// snapshot: each folder is listed once and only files that belong to a
// present link are read.
class LeaseIndex {
public:
    // `links`: the present interfaces, by index and name. With
    // IndexedFiles::kIgnore the files named by index (networkd, the
    // NetworkManager device state) are not read.
    LeaseIndex(const RootFiles& files, const std::vector<KernelLink>& links,
               const IndexedFilesRule& indexed = IndexedFiles::kRead);

    // The lease of a link, merged over all clients (networkd first, then
    // NetworkManager, then dhclient).
    LeaseInfo For(std::uint32_t index, std::string_view name) const;

private:
    std::unordered_map<std::uint32_t, LeaseInfo> byIndex_;
    std::map<std::string, LeaseInfo, std::less<>> byName_;
};

}  // namespace varnholt

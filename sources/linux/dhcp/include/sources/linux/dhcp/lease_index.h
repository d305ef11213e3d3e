// What the DHCP clients of a Linux system leave on disk about their leases
// and where they run: systemd-networkd, NetworkManager (its internal client
// and dhclient), a stand-alone dhclient, dhcpcd, ConnMan and busybox udhcpc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dhclient.h"
#include "sources/linux/system/files.h"
#include "sources/linux/system/indexed_files.h"
#include "sources/linux/dhcp/lease_candidates.h"
#include "sources/linux/kernel/netlink.h"

namespace varnholt {

// A systemd-networkd lease (run/systemd/netif/leases/IFINDEX), also the form
// of NetworkManager's internal-client lease files: KEY=VALUE lines, with
// ADDRESS=, SERVER_ADDRESS= and DNS=. Found only when ADDRESS= holds an
// IPv4 address: any other file there is no lease.
LeaseInfo ParseNetworkdLease(std::string_view text);

// NetworkManager's device state (run/NetworkManager/devices/IFINDEX), a key
// file. It names a DHCPv4 lease through the DHCP option names that
// NetworkManager uses (ip_address, expiry, dhcp_server_identifier,
// domain_name_servers); found when it names any of them and its expiry, if
// given, is a number.
LeaseInfo ParseNetworkManagerDeviceState(std::string_view text);

// What a NetworkManager device state says of its device in its [device]
// section: the connection active on it (`connection-uuid=`, or ""), and
// whether NetworkManager manages it (`managed=true`).
struct NetworkManagerDevice {
    std::string connection;
    bool managed = false;
};
NetworkManagerDevice ParseNetworkManagerDevice(std::string_view deviceState);

// The interface that a file in var/lib/NetworkManager holds a DHCPv4 lease
// for: "internal-<uuid>-<if>.lease" (format kNetworkd) or
// "dhclient-<uuid>-<if>.lease" (format kDhclient). Other files: kNone.
enum class LeaseFormat { kNone, kNetworkd, kDhclient };
struct LeaseFileName {
    LeaseFormat format = LeaseFormat::kNone;
    std::string interface;
};
LeaseFileName NetworkManagerLeaseFile(std::string_view fileName);

// Every client's leases and running DHCP clients below a root, weighed once
// per snapshot as LeaseCandidates weighs them: a lease counts for a link only
// while its address is on the link and it has not expired, and of several
// the newest. Each folder is listed once and only files that belong to a
// present link are read.
class LeaseIndex {
public:
    // `links` and `addresses`: the kernel's; `now`: seconds since 1970 UTC.
    // With IndexedFiles::kIgnore the files named by index (networkd, the
    // NetworkManager device state) are not read.
    LeaseIndex(const RootFiles& files, const std::vector<KernelLink>& links,
               const std::vector<KernelAddress>& addresses, std::int64_t now,
               const IndexedFilesRule& indexed = IndexedFiles::kRead);

    // What the clients tell of link `index`.
    LinkDhcp For(std::uint32_t index) const;

private:
    std::unordered_map<std::uint32_t, LinkDhcp> byIndex_;
};

}  // namespace varnholt

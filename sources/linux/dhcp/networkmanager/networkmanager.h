// NetworkManager: its device states (run/NetworkManager/devices/IFINDEX),
// its lease files (var/lib/NetworkManager: its internal client's in
// networkd's form, its dhclient plugin's in dhclient's), its connection
// profiles, and what it tells any user over the system bus about the
// devices that run its DHCPv4 client.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sources/linux/bus/dbus_message.h"
#include "sources/linux/bus/system_bus.h"
#include "sources/linux/dhcp/lease_candidates.h"
#include "sources/linux/dns/link_dns.h"
#include "sources/linux/system/files.h"

namespace varnholt {

// NetworkManager's device state, a key file. It names a DHCPv4 lease
// through the DHCP option names that NetworkManager uses (ip_address,
// expiry, dhcp_server_identifier, domain_name_servers; dhcp_lease_time,
// which tells when it was obtained); found when it names any of them and its
// expiry, if given, is a number.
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

// A NetworkManager connection profile (keyfile): its UUID, whether its
// IPv4 method is "auto" (DHCP), and what its [ipv4] section says of name
// servers: `ignore-auto-dns=true` leaves the lease's unused, `dns=` lists
// servers of its own (separated by ';').
struct NetworkManagerProfile {
    std::string uuid;
    bool ipv4Auto = false;
    ManagerDns dns;
};
NetworkManagerProfile ParseNetworkManagerProfile(std::string_view keyfile);

// The interfaces of the devices in a GetManagedObjects reply (signature
// a{oa{sa{sv}}}) whose Dhcp4Config names an object: NetworkManager makes
// one when it starts DHCPv4 on the device, before any lease. Nothing for
// any other or a malformed message, and then `why`, where given, says why.
std::optional<std::vector<std::string>> ParseNetworkManagerDhcpInterfaces(const DbusMessage& reply,
                                                                          std::string* why = nullptr);

// Asks NetworkManager (org.freedesktop.DBus.ObjectManager.GetManagedObjects
// at /org/freedesktop). The question never starts NetworkManager. Nothing
// when the bus or NetworkManager cannot be asked.
std::optional<std::vector<std::string>> AskNetworkManagerDhcpInterfaces(SystemBus& bus);

// The devices of NetworkManager's device states: the connection active on
// each, by index, the devices it manages, those whose active connection's
// profile was read (its IPv4 method is known: the bus can tell nothing more
// of them), and what the profiles of the active connections say of their
// links' name servers.
struct NetworkManagerDevices {
    std::vector<std::pair<std::uint32_t, std::string>> connections;
    std::vector<std::uint32_t> managed;
    std::vector<std::uint32_t> settled;
    ManagerDnsByLink dns;
};

// What NetworkManager's files tell of the links `isLink` accepts (which
// says which index-named state files to read): the leases of its device
// states and lease files, and the links it runs DHCPv4 on and their name
// servers by their active connection's profile (readable by root only). The
// device states, and with them the profiles, count only while
// NetworkManager runs: its pid file (run/NetworkManager/NetworkManager.pid)
// is root's and names a live NetworkManager of root's, or root owns its bus
// name (org.freedesktop.NetworkManager), which is asked only where a
// present link has a device state.
NetworkManagerDevices ReadNetworkManagerFiles(const RootFiles& files, LeaseCandidates& candidates,
                                              const std::function<bool(std::uint32_t)>& isLink, SystemBus& bus);

// Marks the links of `devices.managed` (NetworkManager's managed devices,
// by index) that NetworkManager says over the bus run its DHCPv4 client,
// as it says while a device waits for its first lease. The bus is asked
// only when one of them is not yet known to use DHCP and its profile was
// not read (not `settled`).
void AskNetworkManagerDhcpLinks(SystemBus& bus, LeaseCandidates& candidates, const NetworkManagerDevices& devices);

}  // namespace varnholt

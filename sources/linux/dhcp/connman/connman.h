// ConnMan: its services as its D-Bus API tells them to any user
// (net.connman.Manager.GetServices on the system bus), and what it keeps of
// a service (var/lib/connman/SERVICE/settings, a key file readable by root
// only, which a service gets only once it has held a lease): how it sets
// the service's IPv4 address, the address DHCP gave it last, and the name
// servers set for it by hand. ConnMan keeps no DHCP server address and not
// the name servers a lease gave.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/linux/bus/dbus_message.h"
#include "sources/linux/bus/system_bus.h"
#include "sources/linux/dhcp/client_processes.h"
#include "sources/linux/system/files.h"
#include "sources/linux/dhcp/lease_candidates.h"
#include "sources/linux/kernel/netlink.h"

namespace varnholt {

struct ConnmanSettings {
    bool dhcp = false;              // IPv4.method=dhcp
    std::string lastAddress;        // IPv4.DHCP.LastAddress, dotted; "" when absent
    std::vector<std::string> dns;   // the IPv4 entries of Nameservers=, in order
};

// Reads the keys of the file's first group (the service's); others, and
// lines that are no key, are ignored.
ConnmanSettings ParseConnmanSettings(std::string_view text);

// The device a service is of, from its name: "ethernet_02fc00000001_cable"
// or "wifi_02fc00000001_<ssid>_managed_psk" name the link whose MAC address
// is 02:fc:00:00:00:01. A device has one "ethernet" or "gadget" service, but
// a "wifi" service for every network it has joined.
struct ConnmanServiceDevice {
    std::array<std::uint8_t, 6> mac{};
    bool onlyService = false;   // the device's only service
};
std::optional<ConnmanServiceDevice> ConnmanServiceDeviceOf(std::string_view serviceName);

struct ConnmanBusService {
    std::string interface;          // Ethernet.Interface: the link's name
    std::string state;              // idle, association, configuration, ready, online, ...
    std::string method;             // IPv4.Configuration.Method: dhcp, manual, off, ...
    std::vector<std::string> dns;   // the IPv4 entries of Nameservers, in order
};

// The services of a GetServices reply (signature a(oa{sv})); nothing for
// any other or a malformed message, and then `why`, where given, says why.
std::optional<std::vector<ConnmanBusService>> ParseConnmanServices(const DbusMessage& reply,
                                                                   std::string* why = nullptr);

// Whether a service in this state is the one its link is using now.
bool ConnmanServiceActive(std::string_view state);

// Asks ConnMan over the system bus for its services. The question never
// starts ConnMan. Nothing when the bus or ConnMan cannot be asked.
std::optional<std::vector<ConnmanBusService>> AskConnmanServices(SystemBus& bus);

// While ConnMan runs (root owns its bus name, net.connman) and
// `linkInQuestion` (AnyLinkInQuestion), marks the links whose active
// service gets its address by DHCP, with the service's name servers, as
// ConnMan's bus tells any user. Where the bus is not asked or cannot be,
// but ConnMan runs, tells of the services in var/lib/connman (readable by
// root only) that get their address by DHCP: the address DHCP gave last,
// with the name servers set for the service, is offered as a lease without
// expiry to the links of the service's MAC address (it counts where that
// address is now); and a device's only service marks its link as running
// DHCP when no other link has that MAC address.
void ReadConnmanServices(const RootFiles& files, const std::vector<KernelLink>& links, LeaseCandidates& candidates,
                         DhcpClientProcesses& processes, SystemBus& bus, bool linkInQuestion);

}  // namespace varnholt

// ConnMan's services as its D-Bus API tells them to any user
// (net.connman.Manager.GetServices on the system bus): unlike its settings
// files, which only root may read, and which a service gets only once it
// has held a lease.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/linux/bus/dbus_message.h"
#include "sources/linux/system/files.h"

namespace varnholt {

struct ConnmanBusService {
    std::string interface;          // Ethernet.Interface: the link's name
    std::string state;              // idle, association, configuration, ready, online, ...
    std::string method;             // IPv4.Configuration.Method: dhcp, manual, off, ...
    std::vector<std::string> dns;   // the IPv4 entries of Nameservers, in order
};

// The services of a GetServices reply (signature a(oa{sv})); nothing for
// any other or a malformed message.
std::optional<std::vector<ConnmanBusService>> ParseConnmanServices(const DbusMessage& reply);

// Whether a service in this state is the one its link is using now.
bool ConnmanServiceActive(std::string_view state);

// Asks ConnMan over the system bus (run/dbus/system_bus_socket below the
// root) for its services, within `timeoutMs` milliseconds in all. The
// question never starts ConnMan. Nothing when the bus or ConnMan cannot be
// asked.
std::optional<std::vector<ConnmanBusService>> AskConnmanServices(const RootFiles& files, int timeoutMs);

}  // namespace varnholt

// What NetworkManager tells any user over the system bus about its
// devices: which of them run its DHCPv4 client. While a device waits for
// its first lease, the bus is the only place that says so (its device file
// names no connection yet, and its profiles are root's alone).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sources/linux/bus/dbus_message.h"
#include "sources/linux/system/files.h"

namespace varnholt {

// The interfaces of the devices in a GetManagedObjects reply (signature
// a{oa{sa{sv}}}) whose Dhcp4Config names an object: NetworkManager makes
// one when it starts DHCPv4 on the device, before any lease. Nothing for
// any other or a malformed message.
std::optional<std::vector<std::string>> ParseNetworkManagerDhcpInterfaces(const DbusMessage& reply);

// Asks NetworkManager (org.freedesktop.DBus.ObjectManager.GetManagedObjects
// at /org/freedesktop) within `timeoutMs` milliseconds in all. The question
// never starts NetworkManager. Nothing when the bus or NetworkManager
// cannot be asked.
std::optional<std::vector<std::string>> AskNetworkManagerDhcpInterfaces(const RootFiles& files, int timeoutMs);

}  // namespace varnholt

// One question to a service on the system bus (run/dbus/system_bus_socket
// below a root), and its answer: the connection, the authentication and
// the wait, within a deadline. Services that any user may ask tell what
// their root-only files do not.
#pragma once

#include <functional>
#include <string_view>

#include "sources/linux/bus/dbus_message.h"
#include "sources/linux/system/files.h"

namespace varnholt {

// A method call without arguments.
struct DbusQuestion {
    std::string_view destination, path, interface, member;
};

// Far above any answer the report asks for: a few KiB a service or device.
inline constexpr std::size_t kSystemBusReplyLimit = 4 * 1024 * 1024;

// Asks `question` within `timeoutMs` milliseconds in all and calls `answer`
// with the reply (a method return or an error). The question never starts
// a service that is not running. False when no reply came: no bus, a
// refusal, the deadline, or more than kSystemBusReplyLimit bytes.
bool AskSystemBus(const RootFiles& files, int timeoutMs, const DbusQuestion& question,
                  const std::function<void(const DbusMessage&)>& answer);

}  // namespace varnholt

// The system bus, as far as the report asks it: one connection for every
// question of a run, opened at the first, and one deadline for them all.
// Services that any user may ask tell what their root-only files do not,
// and the bus itself tells who runs a service: which user owns its name.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sources/linux/bus/dbus_message.h"
#include "sources/linux/system/files.h"

namespace varnholt {

// A method call without arguments, or with one string argument.
struct DbusQuestion {
    std::string_view destination, path, interface, member;
    std::optional<std::string_view> argument = std::nullopt;
};

// Far above any answer the report asks for: a few KiB a service or device.
inline constexpr std::size_t kSystemBusReplyLimit = 4 * 1024 * 1024;

// What every question of one run may take in all: services answer at once,
// and a bus that does not must not hold the report up for long.
inline constexpr int kSystemBusBudgetMs = 500;

// The socket of the system bus: the path of DBUS_SYSTEM_BUS_ADDRESS where
// that is a "unix:path=" address (the first of its addresses, %-escapes
// resolved), else run/dbus/system_bus_socket below the root.
std::string SystemBusSocket(const RootFiles& files);

class BusConnection;

class SystemBus {
public:
    // Nothing is opened until the first question; from then on every
    // question shares `budgetMs` milliseconds.
    explicit SystemBus(const RootFiles& files, int budgetMs = kSystemBusBudgetMs);
    ~SystemBus();
    SystemBus(const SystemBus&) = delete;
    SystemBus& operator=(const SystemBus&) = delete;

    // Asks `question` and calls `answer` with the reply (a method return or
    // an error). The question never starts a service that is not running.
    // False when no reply came: no bus, a refusal, the deadline, or more
    // than kSystemBusReplyLimit bytes; once so, every later question fails
    // at once.
    bool Ask(const DbusQuestion& question, const std::function<void(const DbusMessage&)>& answer);

    // The user id of the connection that owns the bus name `name`
    // (org.freedesktop.DBus.GetConnectionUnixUser), as the bus itself knows
    // it from the owner's socket; nothing when no one owns the name or the
    // bus cannot be asked. Asked once a name and run.
    std::optional<std::uint32_t> OwnerUid(std::string_view name);

    // Whether someone owns `name` and runs as one of `users`.
    bool OwnedBy(std::string_view name, std::initializer_list<std::uint32_t> users);

private:
    const RootFiles& files_;
    int budgetMs_;
    std::unique_ptr<BusConnection> connection_;
    bool broken_ = false;
    std::string received_;
    std::uint32_t nextSerial_ = 1;
    std::map<std::string, std::optional<std::uint32_t>, std::less<>> owners_;
};

}  // namespace varnholt

// Processes on a fixture root: a test names a process by its proc/PID/comm
// file, and this makes it, unless the test says otherwise, one that counts
// as a client's evidence: root's (proc/PID/status), alive and of the
// test's network namespace (proc/PID/ns/net the same file as
// proc/thread-self/ns/net). Linux only.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "testing/fake_system_bus.h"
#include "testing/temp_root.h"

namespace varnholt::testing {

inline constexpr char kRootProcessStatus[] = "Name:\tclient\nState:\tS (sleeping)\nUid:\t0\t0\t0\t0\n";

// `written`: the paths the fixture wrote.
inline void CompleteFixtureProcesses(const TempRoot& root, const std::vector<std::string>& written) {
    const auto has = [&](const std::string& path) {
        return std::find(written.begin(), written.end(), path) != written.end();
    };
    bool anyProcess = false;
    for (const std::string& path : written) {
        const std::size_t slash = path.find('/', 5);
        if (path.rfind("proc/", 0) != 0 || slash == std::string::npos || path.substr(slash) != "/comm") continue;
        const std::string folder = path.substr(0, slash);
        anyProcess = true;
        if (!has(folder + "/status")) root.Write(folder + "/status", kRootProcessStatus);
        if (!has(folder + "/ns/net")) root.Symlink(folder + "/ns/net", "../../thread-self/ns/net");
    }
    if (anyProcess && !has("proc/thread-self/ns/net")) root.Write("proc/thread-self/ns/net", "ours");
}

// A bus below the root on which NetworkManager and systemd-networkd run
// (root owns their names), started.
inline std::unique_ptr<FakeSystemBus> ManagersRunOn(const TempRoot& root) {
    auto bus = std::make_unique<FakeSystemBus>(root.Path() + "/run/dbus/system_bus_socket");
    bus->Own("org.freedesktop.NetworkManager", 0);
    bus->Own("org.freedesktop.network1", 0);
    bus->Start();
    return bus;
}

}  // namespace varnholt::testing

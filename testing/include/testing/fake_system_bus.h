// A system bus below a fixture root (run/dbus/system_bus_socket) for tests:
// it lets one client in at a time and answers each of its calls in turn, as
// the bus daemon would: Hello, GetConnectionUnixUser for the names it is
// told are owned (an error for any other), and any other member with the
// reply it is given. Linux only.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

namespace varnholt::testing {

class FakeSystemBus {
public:
    // Listens at `socketPath` (made with its folder). Clears
    // DBUS_SYSTEM_BUS_ADDRESS, which would name another bus.
    explicit FakeSystemBus(const std::string& socketPath);
    ~FakeSystemBus();
    FakeSystemBus(const FakeSystemBus&) = delete;
    FakeSystemBus& operator=(const FakeSystemBus&) = delete;

    // Set before the first client connects.
    void Own(const std::string& name, std::uint32_t uid) { owners_[name] = uid; }
    // `reply`: a whole little-endian message whose reply serial is set to
    // the call's.
    void Answer(const std::string& member, std::string reply) { replies_[member] = std::move(reply); }
    // Starts serving.
    void Start();

    // How many calls of `member` have been answered or refused so far.
    int Calls(const std::string& member) const;
    int Connections() const { return connections_; }

private:
    void Serve();
    void ServeClient(int client);
    std::string Reply(const std::string& call);

    std::string path_;
    int listener_ = -1;
    std::thread server_;
    std::map<std::string, std::uint32_t> owners_;
    std::map<std::string, std::string> replies_;
    std::map<std::string, int> calls_;
    std::atomic<int> connections_{0};
};

}  // namespace varnholt::testing

// Small fixtures shared by the Linux source's unit tests: links and
// addresses as the kernel gives them, files of a made-up root, DHCP replies
// as dhcpcd saves them, and a system bus that answers one question.
#pragma once

#include <gtest/gtest.h>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <initializer_list>
#include <iterator>
#include <net/if_arp.h>
#include <optional>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "sources/linux/kernel/netlink.h"
#include "sources/linux/system/files.h"
#include "testing/temp_root.h"

namespace varnholt {

// Links by index and name, as the kernel's link dump gives them.
inline std::vector<KernelLink> Links(std::initializer_list<std::pair<std::uint32_t, std::string>> links) {
    std::vector<KernelLink> result;
    for (const auto& [index, name] : links) {
        KernelLink link;
        link.index = index;
        link.SetName(name);
        result.push_back(link);
    }
    return result;
}

// An address of link `index` with a /24 prefix: (index, "192.0.2.10").
inline KernelAddress Address(std::uint32_t index, const char* dotted) {
    KernelAddress address;
    address.index = index;
    inet_pton(AF_INET, dotted, &address.address);
    address.peer = address.address;
    address.prefixLength = 24;
    return address;
}

// Addresses of links, by index: (index, "192.0.2.10").
inline std::vector<KernelAddress> Addresses(std::initializer_list<std::pair<std::uint32_t, const char*>> addresses) {
    std::vector<KernelAddress> result;
    for (const auto& [index, dotted] : addresses) result.push_back(Address(index, dotted));
    return result;
}

using testing::TempRoot;
using Texts = std::vector<std::string>;

// 2026-12-16 06:00:00 UTC: when the tests weigh leases.
inline constexpr std::int64_t kNow = 1797400800;

inline constexpr char kUuid[] = "0f2c5c1e-1111-2222-3333-444455556666";

inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

struct File {
    std::string path;
    std::string text;
    int hoursOld = 0;  // when it was last written
};

using Bytes = std::string;

inline Bytes Octets(std::initializer_list<int> values) {
    Bytes bytes;
    for (int value : values) bytes += static_cast<char>(value);
    return bytes;
}

// A DHCP reply as dhcpcd saves it: BOOTP header with `yiaddr`, the magic
// cookie, then `options`; `sname` and `file` fill the start of those fields.
inline Bytes Reply(std::initializer_list<int> yiaddr, const Bytes& options, const Bytes& sname = "",
            const Bytes& file = "") {
    Bytes bytes(240, '\0');
    bytes[0] = 2;  // BOOTREPLY
    bytes[1] = 1;
    bytes[2] = 6;
    bytes.replace(16, 4, Octets(yiaddr));
    bytes.replace(44, sname.size(), sname);
    bytes.replace(108, file.size(), file);
    bytes.replace(236, 4, Octets({99, 130, 83, 99}));
    return bytes + options;
}

inline const Bytes kAck = Octets({53, 1, 5});
inline const Bytes kEnd = Octets({255});

inline Bytes FromHex(std::string_view hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return bytes;
}

// A bus at run/dbus/system_bus_socket below a fixture root that accepts
// one client, lets it in, and sends `answer` once the client's question
// (a call of `member`) has arrived (nothing when `answer` is empty), or
// again and again while the client listens when `flood`.
class FakeBus {
public:
    FakeBus(const testing::TempRoot& root, Bytes answer, bool flood = false, std::string member = "GetServices")
        : flood_(flood), member_(std::move(member)) {
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");  // it would name another bus
        root.Write("run/dbus/.keep", "");
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = root.Path() + "/run/dbus/system_bus_socket";
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 1), 0);
        server_ = std::thread([this, answer = std::move(answer)] { Serve(answer); });
    }
    ~FakeBus() {
        ::shutdown(listener_, SHUT_RDWR);
        server_.join();
        ::close(listener_);
    }

private:
    void Serve(const Bytes& answer) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        std::string received;
        const auto readUntil = [&](std::string_view text) {
            char buffer[1024];
            while (received.find(text) == std::string::npos) {
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) return false;
                received.append(buffer, static_cast<std::size_t>(got));
            }
            return true;
        };
        if (readUntil("\r\n") && ::send(client, "OK 0123456789abcdef\r\n", 21, MSG_NOSIGNAL) == 21 &&
            readUntil(member_) && !answer.empty()) {
            while (::send(client, answer.data(), answer.size(), MSG_NOSIGNAL) > 0 && flood_) {
            }
        }
        // Held open until the client hangs up, as a bus that says no more.
        char rest[256];
        while (::recv(client, rest, sizeof rest, 0) > 0) {
        }
        ::close(client);
    }

    bool flood_;
    std::string member_;
    int listener_ = -1;
    std::thread server_;
};

}  // namespace varnholt

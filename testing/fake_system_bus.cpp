#include "testing/fake_system_bus.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string_view>

#include "sources/linux/bus/dbus_message.h"

namespace varnholt::testing {
namespace {

std::mutex calls_mutex;

std::uint32_t Le32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

void Align(std::string& bytes, std::size_t alignment) {
    while (bytes.size() % alignment != 0) bytes.push_back('\0');
}

void PutString(std::string& bytes, std::string_view text) {
    Align(bytes, 4);
    bytes.append(4, '\0');
    PutLe32(bytes, bytes.size() - 4, static_cast<std::uint32_t>(text.size()));
    bytes.append(text).push_back('\0');
}

// A reply (type 2) or error (type 3) to `serial`, with one string or one
// uint32 body value of `signature`.
std::string Message(std::uint8_t type, std::uint32_t serial, std::string_view errorName, char signature,
                    std::string_view text, std::uint32_t number) {
    std::string bytes = {'l', static_cast<char>(type), 0, 1};
    bytes.append(12, '\0');
    PutLe32(bytes, 8, 0x7000 + serial);
    const auto field = [&](std::uint8_t code, char kind) {
        Align(bytes, 8);
        bytes.push_back(static_cast<char>(code));
        bytes.push_back(1);
        bytes.push_back(kind);
        bytes.push_back('\0');
    };
    field(5, 'u');
    bytes.append(4, '\0');
    PutLe32(bytes, bytes.size() - 4, serial);
    if (!errorName.empty()) {
        field(4, 's');
        PutString(bytes, errorName);
    }
    field(8, 'g');
    bytes.push_back(1);
    bytes.push_back(signature);
    bytes.push_back('\0');
    PutLe32(bytes, 12, static_cast<std::uint32_t>(bytes.size() - 16));
    Align(bytes, 8);
    const std::size_t body = bytes.size();
    if (signature == 'u') {
        bytes.append(4, '\0');
        PutLe32(bytes, body, number);
    } else {
        PutString(bytes, text);
    }
    PutLe32(bytes, 4, static_cast<std::uint32_t>(bytes.size() - body));
    return bytes;
}

// The string value of header field `code` of a little-endian call.
std::string HeaderString(std::string_view call, std::uint8_t code) {
    const std::uint32_t fields = Le32(call, 12);
    std::size_t at = 16;
    while (at + 4 < 16 + fields) {
        at = (at + 7) / 8 * 8;
        const auto fieldCode = static_cast<std::uint8_t>(call[at]);
        const std::size_t signatureLength = static_cast<std::uint8_t>(call[at + 1]);
        const char kind = call[at + 2];
        at += 3 + signatureLength;
        if (kind == 'g') {
            at += 1 + static_cast<std::uint8_t>(call[at]) + 1;
            continue;
        }
        if (kind == 'u') {
            at = (at + 3) / 4 * 4 + 4;
            continue;
        }
        at = (at + 3) / 4 * 4;
        const std::uint32_t length = Le32(call, at);
        const std::string value(call.substr(at + 4, length));
        at += 4 + length + 1;
        if (fieldCode == code) return value;
    }
    return {};
}

// The string argument of a call, its body's first value.
std::string FirstStringArgument(std::string_view call) {
    const std::uint32_t bodyLength = Le32(call, 4), fields = Le32(call, 12);
    if (bodyLength < 5) return {};
    const std::size_t body = 16 + (fields + 7) / 8 * 8;
    return std::string(call.substr(body + 4, Le32(call, body)));
}

}  // namespace

FakeSystemBus::FakeSystemBus(const std::string& socketPath) : path_(socketPath) {
    // The bus below a fixture root stands for the system's: an address of
    // the test's environment would send the report elsewhere.
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, sizeof address.sun_path - 1);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0) {
        ::close(listener_);
        listener_ = -1;
    }
}

FakeSystemBus::~FakeSystemBus() {
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    if (server_.joinable()) server_.join();
    if (listener_ >= 0) ::close(listener_);
}

void FakeSystemBus::Start() {
    if (listener_ >= 0) server_ = std::thread([this] { Serve(); });
}

int FakeSystemBus::Calls(const std::string& member) const {
    std::lock_guard<std::mutex> lock(calls_mutex);
    const auto found = calls_.find(member);
    return found == calls_.end() ? 0 : found->second;
}

void FakeSystemBus::Serve() {
    for (;;) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        ++connections_;
        ServeClient(client);
        ::close(client);
    }
}

std::string FakeSystemBus::Reply(const std::string& call) {
    const std::uint32_t serial = Le32(call, 8);
    const std::string member = HeaderString(call, 3);
    {
        std::lock_guard<std::mutex> lock(calls_mutex);
        ++calls_[member];
    }
    if (member == "Hello") return Message(2, serial, "", 's', ":1.1", 0);
    if (member == "GetConnectionUnixUser") {
        const auto owner = owners_.find(FirstStringArgument(call));
        if (owner != owners_.end()) return Message(2, serial, "", 'u', "", owner->second);
        return Message(3, serial, "org.freedesktop.DBus.Error.NameHasNoOwner", 's', "no owner", 0);
    }
    const auto reply = replies_.find(member);
    if (reply == replies_.end()) {
        return Message(3, serial, "org.freedesktop.DBus.Error.ServiceUnknown", 's', "not provided", 0);
    }
    std::string bytes = reply->second;
    // The reply serial field: code 5, signature "u", then the value.
    const std::size_t field = bytes.find(std::string("\x05\x01u\x00", 4));
    if (field != std::string::npos) PutLe32(bytes, field + 4, serial);
    return bytes;
}

void FakeSystemBus::ServeClient(int client) {
    std::string received;
    char buffer[4096];
    const auto more = [&] {
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        received.append(buffer, static_cast<std::size_t>(got));
        return true;
    };
    while (received.find("\r\n") == std::string::npos) {
        if (!more()) return;
    }
    received.erase(0, received.find("\r\n") + 2);
    if (::send(client, "OK 0123456789abcdef\r\n", 21, MSG_NOSIGNAL) != 21) return;
    while (received.find("BEGIN\r\n") == std::string::npos) {
        if (!more()) return;
    }
    received.erase(0, received.find("BEGIN\r\n") + 7);
    for (;;) {
        const auto length = DbusMessageLength(received);
        if (length && received.size() >= *length) {
            const std::string reply = Reply(received.substr(0, *length));
            received.erase(0, *length);
            if (::send(client, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) return;
            continue;
        }
        if (!more()) return;
    }
}

}  // namespace varnholt::testing

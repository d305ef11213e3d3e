/*
 * Plays the D-Bus daemon for tests on a Unix stream socket, from one background thread. The
 * constructor binds and listens, Start runs Serve, and Serve hands one connection at a time to
 * ServeClient, which goes through the text handshake and then cuts whole messages out of the byte
 * stream. Reply decodes each with ReadCall, counts it and picks a built-in or a prepared answer.
 * Owners and prepared replies are read without a lock, so they must be set before a client
 * connects.
 */
#include "testing/fake_system_bus.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string_view>

#include "sources/linux/bus/dbus_message.h"
#include "testing/dbus_writer.h"

namespace varnholt::testing {
namespace {

// Guards calls_, which the server thread writes while the test's thread may read it through Calls.
// At namespace scope, it is shared by all buses of the process.
std::mutex calls_mutex;

// What the bus reads of a call: its serial, member and string argument.
struct Call {
    std::uint32_t serial = 0;
    std::string member;
    std::string argument;  // "" unless the body is one string
};

// A message that does not parse gives serial 0 and an empty member, which Reply looks up like any
// other member name.
Call ReadCall(std::string_view bytes) {
    Call call;
    const auto message = ParseDbusMessage(bytes);
    if (!message) return call;
    DbusReader fixed(bytes.substr(8, 8), message->bigEndian);
    call.serial = fixed.Uint32();
    const std::uint32_t fieldsLength = fixed.Uint32();
    // The header fields start at byte 16, a multiple of 8, so alignment counted from the start of
    // this piece agrees with that of the whole message.
    DbusReader fields(bytes.substr(16, fieldsLength), message->bigEndian);
    while (fields.More(fieldsLength)) {
        fields.Align(8);
        const std::uint8_t code = fields.Byte();
        const std::string_view signature = fields.Signature();
        if (code == 3 && signature == "s") {
            call.member = fields.String();  // MEMBER
        } else {
            fields.Skip(signature);
        }
    }
    if (message->signature == "s") call.argument = DbusReader(message->body, message->bigEndian).String();
    return call;
}

// The bus daemon's method return (or, with `errorName`, error) to the call
// of serial `serial`, its body the one value `body` of `signature`.
std::string BusReply(std::uint32_t serial, std::string_view signature, const std::string& body,
                     std::string_view errorName = {}) {
    return DbusReply(false, 0x7000 + serial, serial, signature, body, errorName);
}

std::string StringValue(std::string_view text) {
    DbusWriter value(false);
    value.String(text);
    return value.Bytes();
}

std::string Uint32Value(std::uint32_t number) {
    DbusWriter value(false);
    value.Uint32(number);
    return value.Bytes();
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
    // After a failure the listener is -1, and Start then starts no thread.
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0) {
        ::close(listener_);
        listener_ = -1;
    }
}

FakeSystemBus::~FakeSystemBus() {
    // Shutting the listener down wakes a blocked accept, so that Serve returns and the join can
    // end. The socket is closed only after the join, because the thread uses its number until
    // then. A client still being served delays the join until it hangs up.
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

std::string FakeSystemBus::Reply(const std::string& bytes) {
    const Call call = ReadCall(bytes);
    {
        std::lock_guard<std::mutex> lock(calls_mutex);
        // Counted before the reply goes out, so a client that has its reply can rely on Calls
        // including that call.
        ++calls_[call.member];
    }
    if (call.member == "Hello") return BusReply(call.serial, "s", StringValue(":1.1"));
    if (call.member == "GetConnectionUnixUser") {
        const auto owner = owners_.find(call.argument);
        if (owner != owners_.end()) return BusReply(call.serial, "u", Uint32Value(owner->second));
        return BusReply(call.serial, "s", StringValue("no owner"), "org.freedesktop.DBus.Error.NameHasNoOwner");
    }
    const auto reply = replies_.find(call.member);
    if (reply == replies_.end()) {
        return BusReply(call.serial, "s", StringValue("not provided"), "org.freedesktop.DBus.Error.ServiceUnknown");
    }
    DbusWriter answer(false);
    answer.Bytes() = reply->second;
    // The reply serial field: code 5, signature "u", then the value.
    const std::size_t field = answer.Bytes().find(std::string("\x05\x01u\x00", 4));
    // In a message built by DbusReply the field starts at byte 16, so the serial replaces bytes 20
    // to 23.
    if (field != std::string::npos) answer.SetUint32(field + 4, call.serial);
    return answer.Bytes();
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
    // Bytes after BEGIN stay in the buffer, since the first call may arrive together with the
    // handshake's end.
    received.erase(0, received.find("BEGIN\r\n") + 7);
    for (;;) {
        const auto length = DbusMessageLength(received);
        // One read may bring part of a message or several. Complete ones are answered before the
        // next recv, which could block while the client waits for a reply to a call already here.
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

#include "sources/linux/bus/system_bus.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace varnholt {
namespace {

constexpr std::uint32_t kHelloSerial = 1, kQuestionSerial = 2;

std::string HexText(std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : text) {
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

// A connection to the bus that gives up at a deadline.
class BusConnection {
public:
    using Clock = std::chrono::steady_clock;

    BusConnection(const std::string& path, Clock::time_point deadline) : deadline_(deadline) {
        sockaddr_un address{};
        if (path.size() >= sizeof address.sun_path) return;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ < 0) return;
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
            (errno != EINPROGRESS && errno != EAGAIN)) {
            Close();
        }
    }
    ~BusConnection() { Close(); }
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    bool Send(std::string_view bytes) {
        while (fd_ >= 0 && !bytes.empty()) {
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(sent));
            } else if (sent < 0 && errno != EINTR && !(errno == EAGAIN && Wait(POLLOUT))) {
                Close();
            }
        }
        return fd_ >= 0;
    }

    // Appends what arrives to `into`; false at the deadline, the end, an
    // error, or past kSystemBusReplyLimit bytes in all (a bus that keeps
    // sending other messages is given up as well).
    bool Receive(std::string& into) {
        char buffer[4096];
        while (fd_ >= 0 && Clock::now() < deadline_) {
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got > 0) {
                into.append(buffer, static_cast<std::size_t>(got));
                received_ += static_cast<std::size_t>(got);
                return received_ <= kSystemBusReplyLimit;
            }
            if (got == 0 || (errno != EINTR && !(errno == EAGAIN && Wait(POLLIN)))) Close();
        }
        return false;
    }

private:
    bool Wait(short events) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        if (left <= 0) return false;
        pollfd wanted{fd_, events, 0};
        return ::poll(&wanted, 1, static_cast<int>(left)) > 0;
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
    Clock::time_point deadline_;
    std::size_t received_ = 0;
};

// The authentication dialog's answer line, once whole.
bool ReadAuthentication(BusConnection& bus, std::string& received) {
    while (received.find("\r\n") == std::string::npos) {
        if (!bus.Receive(received)) return false;
    }
    const bool ok = received.rfind("OK ", 0) == 0;
    received.erase(0, received.find("\r\n") + 2);
    return ok;
}

}  // namespace

bool AskSystemBus(const RootFiles& files, int timeoutMs, const DbusQuestion& question,
                  const std::function<void(const DbusMessage&)>& answer) {
    BusConnection bus(files.Path("run/dbus/system_bus_socket"),
                      BusConnection::Clock::now() + std::chrono::milliseconds(timeoutMs));
    // SASL EXTERNAL: the bus knows the caller from the socket; the user id
    // is sent as its decimal text in hexadecimal.
    const std::string auth = std::string(1, '\0') + "AUTH EXTERNAL " + HexText(std::to_string(::geteuid())) + "\r\n";
    std::string received;
    if (!bus.Send(auth) || !ReadAuthentication(bus, received)) return false;
    const std::string questions =
        "BEGIN\r\n" +
        DbusMethodCall(kHelloSerial, "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", "org.freedesktop.DBus") +
        DbusMethodCall(kQuestionSerial, question.path, question.interface, question.member, question.destination);
    if (!bus.Send(questions)) return false;
    // Messages arrive in turn (the Hello reply, signals): the one that
    // answers the question is read.
    for (;;) {
        const auto length = DbusMessageLength(received);
        if (received.size() >= 16 && !length) return false;
        if (length && received.size() >= *length) {
            const auto message = ParseDbusMessage(std::string_view(received).substr(0, *length));
            if (!message) return false;
            if (message->replySerial == kQuestionSerial) {
                answer(*message);
                return true;
            }
            received.erase(0, *length);
            continue;
        }
        if (length && *length > kSystemBusReplyLimit) return false;
        if (!bus.Receive(received)) return false;
    }
}

}  // namespace varnholt

#include "sources/linux/bus/system_bus.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/safe_text.h"

namespace varnholt {
namespace {

constexpr std::string_view kBusName = "org.freedesktop.DBus";
constexpr std::string_view kBusPath = "/org/freedesktop/DBus";

std::string HexText(std::string_view text) {
    std::string hex;
    for (const char c : text) {
        hex += HexDigit(static_cast<unsigned char>(c) >> 4, false);
        hex += HexDigit(static_cast<unsigned char>(c), false);
    }
    return hex;
}

// The value of a D-Bus address's key, its %XX escapes resolved; nothing
// when it is malformed.
std::optional<std::string> Unescaped(std::string_view value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            text += value[i];
            continue;
        }
        if (i + 2 >= value.size()) return std::nullopt;
        const int high = HexDigitValue(value[i + 1]), low = HexDigitValue(value[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        text += static_cast<char>(high << 4 | low);
        i += 2;
    }
    return text;
}

// The path of a "unix:path=..." address (the first of a ';' list), or
// nothing for any other.
std::optional<std::string> UnixPathOf(std::string_view address) {
    address = address.substr(0, address.find(';'));
    constexpr std::string_view kPrefix = "unix:";
    if (address.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    address.remove_prefix(kPrefix.size());
    while (!address.empty()) {
        const std::string_view pair = address.substr(0, address.find(','));
        address.remove_prefix(std::min(address.size(), pair.size() + 1));
        constexpr std::string_view kPath = "path=";
        if (pair.substr(0, kPath.size()) == kPath) {
            auto path = Unescaped(pair.substr(kPath.size()));
            if (!path || path->empty() || path->front() != '/') return std::nullopt;
            return path;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string SystemBusSocket(const RootFiles& files) {
    if (const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
        if (auto path = UnixPathOf(address)) return *path;
    }
    return files.Path("run/dbus/system_bus_socket");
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
    // error, or past kSystemBusReplyLimit bytes in one question's wait (a
    // bus that keeps sending other messages is given up as well).
    bool Receive(std::string& into) {
        // A device list of NetworkManager's takes tens of KiB: read in
        // large steps, straight into the text.
        constexpr std::size_t kStep = 64 * 1024;
        while (fd_ >= 0 && Clock::now() < deadline_) {
            const std::size_t before = into.size();
            into.resize(before + kStep);
            const ssize_t got = ::recv(fd_, into.data() + before, kStep, 0);
            into.resize(before + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
            if (got > 0) {
                received_ += static_cast<std::size_t>(got);
                return received_ <= kSystemBusReplyLimit;
            }
            if (got == 0 || (errno != EINTR && !(errno == EAGAIN && Wait(POLLIN)))) Close();
        }
        return false;
    }

    void StartQuestion() { received_ = 0; }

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

namespace {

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

SystemBus::SystemBus(const RootFiles& files, int budgetMs) : files_(files), budgetMs_(budgetMs) {}

SystemBus::~SystemBus() = default;

bool SystemBus::Ask(const DbusQuestion& question, const std::function<void(const DbusMessage&)>& answer) {
    if (broken_) return false;
    // Until this question is answered the bus counts as broken: a failure
    // anywhere below leaves it so.
    broken_ = true;
    std::string bytes;
    if (!connection_) {
        connection_ = std::make_unique<BusConnection>(
            SystemBusSocket(files_), BusConnection::Clock::now() + std::chrono::milliseconds(budgetMs_));
        // SASL EXTERNAL: the bus knows the caller from the socket; the user
        // id is sent as its decimal text in hexadecimal.
        const std::string auth =
            std::string(1, '\0') + "AUTH EXTERNAL " + HexText(std::to_string(::geteuid())) + "\r\n";
        if (!connection_->Send(auth) || !ReadAuthentication(*connection_, received_)) return false;
        bytes = "BEGIN\r\n" + DbusMethodCall(nextSerial_++, kBusPath, kBusName, "Hello", kBusName);
    }
    const std::uint32_t serial = nextSerial_++;
    bytes += DbusMethodCall(serial, question.path, question.interface, question.member, question.destination,
                            question.argument);
    connection_->StartQuestion();
    if (!connection_->Send(bytes)) return false;
    // Messages arrive in turn (the Hello reply, signals): the one that
    // answers the question is read.
    for (;;) {
        const auto length = DbusMessageLength(received_);
        if (received_.size() >= 16 && !length) return false;
        if (length && received_.size() >= *length) {
            const auto message = ParseDbusMessage(std::string_view(received_).substr(0, *length));
            if (!message) return false;
            const bool answers = message->replySerial == serial;
            if (answers) answer(*message);
            received_.erase(0, *length);
            if (!answers) continue;
            broken_ = false;
            return true;
        }
        if (length && *length > kSystemBusReplyLimit) return false;
        if (!connection_->Receive(received_)) return false;
    }
}

std::optional<std::uint32_t> SystemBus::OwnerUid(std::string_view name) {
    if (const auto known = owners_.find(name); known != owners_.end()) return known->second;
    std::optional<std::uint32_t> uid;
    const DbusQuestion question{kBusName, kBusPath, kBusName, "GetConnectionUnixUser", name};
    Ask(question, [&](const DbusMessage& reply) {
        if (reply.type != DbusMessageType::kMethodReturn || reply.signature != "u") return;
        DbusReader reader(reply.body, reply.bigEndian);
        const std::uint32_t value = reader.Uint32();
        if (!reader.Failed()) uid = value;
    });
    owners_.emplace(std::string(name), uid);
    return uid;
}

bool SystemBus::OwnedBy(std::string_view name, std::initializer_list<std::uint32_t> users) {
    const auto uid = OwnerUid(name);
    return uid && std::find(users.begin(), users.end(), *uid) != users.end();
}

}  // namespace varnholt

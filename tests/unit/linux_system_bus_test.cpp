// The system bus as the report asks it: one connection and one deadline for
// every question of a run, who owns a name, and where the bus is.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "sources/linux/bus/dbus_message.h"
#include "sources/linux/bus/system_bus.h"
#include "testing/fake_system_bus.h"
#include "testing/temp_root.h"

namespace varnholt {
namespace {

using testing::FakeSystemBus;
using testing::TempRoot;

// Sets an environment variable for one scope, then puts back what was.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        // The old value is copied into a std::string before the change, because setenv or unsetenv
        // may invalidate the pointer that getenv returned. A null `value` means the variable is
        // removed for the scope.
        if (const char* old = ::getenv(name)) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (old_.empty()) {
            ::unsetenv(name_);
        } else {
            ::setenv(name_, old_.c_str(), 1);
        }
    }

private:
    // Kept as a bare pointer, so the name must outlive the object; the tests here pass string
    // literals.
    const char* name_;
    std::string old_;
};

TEST(SystemBus, AsksEveryQuestionOfARunOnOneConnection) {
    // With the variable unset, the bus is looked for at run/dbus/system_bus_socket below the root,
    // where the fake listens, whatever the environment of the test run says.
    const ScopedEnvironment noAddress("DBUS_SYSTEM_BUS_ADDRESS", nullptr);
    TempRoot root;
    FakeSystemBus fake(root.Path() + "/run/dbus/system_bus_socket");
    fake.Own("org.freedesktop.NetworkManager", 0);
    fake.Own("org.freedesktop.network1", 998);
    fake.Start();
    const RootFiles files(root.Path());
    SystemBus bus(files);
    EXPECT_EQ(bus.OwnerUid("org.freedesktop.NetworkManager"), 0u);
    EXPECT_EQ(bus.OwnerUid("org.freedesktop.network1"), 998u);
    // No owner is nullopt and not 0, since 0 is root's uid and would pass for an owner.
    EXPECT_EQ(bus.OwnerUid("net.connman"), std::nullopt) << "a name no one owns";
    EXPECT_TRUE(bus.OwnedBy("org.freedesktop.network1", {0, 998}));
    EXPECT_FALSE(bus.OwnedBy("org.freedesktop.network1", {0}));
    EXPECT_FALSE(bus.OwnedBy("net.connman", {0}));
    // Asked once a name and run.
    EXPECT_EQ(bus.OwnerUid("org.freedesktop.NetworkManager"), 0u);
    bool answered = false;
    // An error reply is still an answer: Ask returns true and hands it to the callback, which has
    // run by the time Ask returns.
    EXPECT_TRUE(bus.Ask({"net.connman", "/", "net.connman.Manager", "GetServices"}, [&](const DbusMessage& reply) {
        answered = true;
        EXPECT_EQ(reply.type, DbusMessageType::kError);
    }));
    EXPECT_TRUE(answered);
    // Six owner questions name three distinct names, so three calls reach the bus. The answer that
    // net.connman has no owner is remembered too: OwnedBy does not ask again.
    EXPECT_EQ(fake.Calls("GetConnectionUnixUser"), 3);
    EXPECT_EQ(fake.Calls("Hello"), 1);
    EXPECT_EQ(fake.Connections(), 1);
}

// A bus that takes the connection but never answers: the first question
// spends the run's whole budget, and every later one fails at once.
TEST(SystemBus, OneDeadlineForAllQuestions) {
    const ScopedEnvironment noAddress("DBUS_SYSTEM_BUS_ADDRESS", nullptr);
    TempRoot root;
    // Writing a file makes the folder run/dbus, without which bind could not create the socket.
    root.Write("run/dbus/.keep", "");
    const std::string path = root.Path() + "/run/dbus/system_bus_socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most one byte less than the array is copied into the zeroed address, so the path stays
    // terminated.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Nothing calls accept: the kernel completes connections from the backlog, so the client
    // connects and then waits for a reply that never comes.
    ASSERT_EQ(::listen(listener, 4), 0);

    const RootFiles files(root.Path());
    SystemBus bus(files, 300);
    EXPECT_EQ(bus.OwnerUid("org.freedesktop.NetworkManager"), std::nullopt);
    // Taken after the first question, whose wait may use up the budget. With a fresh 300 ms for
    // each question, the two below would need about 600 ms and fail the check.
    const auto second = std::chrono::steady_clock::now();
    EXPECT_EQ(bus.OwnerUid("org.freedesktop.network1"), std::nullopt);
    EXPECT_FALSE(bus.Ask({"net.connman", "/", "net.connman.Manager", "GetServices"}, [](const DbusMessage&) {}));
    EXPECT_LT(std::chrono::steady_clock::now() - second, std::chrono::milliseconds(300))
        << "questions after the deadline wait no further";
    ::close(listener);
}

TEST(SystemBus, HonoursTheSystemBusAddress) {
    TempRoot root;
    const RootFiles files(root.Path());
    const std::string fallback = root.Path() + "/run/dbus/system_bus_socket";
    struct Case {
        const char* address;
        std::string socket;
    };
    // A usable path is taken as it stands, not below the root, with %20 decoded and its place
    // among the keys irrelevant; of two addresses the first counts. Abstract, TCP, relative, badly
    // escaped and empty addresses give the fallback.
    const std::vector<Case> cases = {
        {nullptr, fallback},
        {"unix:path=/run/other/bus", "/run/other/bus"},
        {"unix:path=/run/my%20bus,guid=0123", "/run/my bus"},
        {"unix:guid=0123,path=/run/b", "/run/b"},
        {"unix:path=/run/first;unix:path=/run/second", "/run/first"},
        {"unix:abstract=/tmp/dbus-x", fallback},
        {"tcp:host=localhost,port=1234", fallback},
        {"unix:path=relative", fallback},
        {"unix:path=/run/bad%2", fallback},
        {"", fallback},
    };
    for (const Case& c : cases) {
        const ScopedEnvironment address("DBUS_SYSTEM_BUS_ADDRESS", c.address);
        EXPECT_EQ(SystemBusSocket(files), c.socket) << (c.address ? c.address : "(unset)");
    }

    // A bus outside the root, by its address.
    TempRoot elsewhere;
    // Nothing listens below `root`, so uid 0 can only come from the bus that the variable names.
    FakeSystemBus fake(elsewhere.Path() + "/bus");
    fake.Own("net.connman", 0);
    fake.Start();
    const std::string text = "unix:path=" + elsewhere.Path() + "/bus";
    const ScopedEnvironment address("DBUS_SYSTEM_BUS_ADDRESS", text.c_str());
    SystemBus bus(files);
    EXPECT_EQ(bus.OwnerUid("net.connman"), 0u);
}

TEST(DbusMethodCall, CarriesOneStringArgument) {
    const std::string call = DbusMethodCall(7, "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                            "GetConnectionUnixUser", "org.freedesktop.DBus", "net.connman");
    const auto message = ParseDbusMessage(call);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->type, DbusMessageType::kMethodCall);
    EXPECT_EQ(message->signature, "s");
    DbusReader body(message->body, message->bigEndian);
    EXPECT_EQ(body.String(), "net.connman");
    EXPECT_FALSE(body.Failed());
    // The one string uses up the body: a 4-byte length, 11 characters and a closing zero make 16
    // bytes.
    EXPECT_EQ(body.Offset(), message->body.size());
    // The third header byte holds the flags; this one keeps the bus from starting a service just
    // because it was asked something.
    EXPECT_EQ(call[2] & 0x2, 0x2) << "NO_AUTO_START";

    const auto none = ParseDbusMessage(DbusMethodCall(7, "/", "a.b", "C", "a.b"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->signature, "");
    EXPECT_TRUE(none->body.empty());
}

}  // namespace
}  // namespace varnholt

// The D-Bus wire format as the report reads it: replies of either byte
// order, built value by value as the format lays them out, and every
// message the format forbids refused with the reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "connman.h"
#include "networkmanager.h"
#include "sources/linux/bus/dbus_message.h"
#include "testing/dbus_writer.h"

namespace varnholt {
namespace {

using Texts = std::vector<std::string>;

using testing::DbusWriter;

// A method return to serial 2 with `body` of `signature`.
std::string Reply(bool bigEndian, std::string_view signature, const std::string& body) {
    return testing::DbusReply(bigEndian, 9, 2, signature, body);
}

// ConnMan's GetServices, a(oa{sv}): one service on `interface`.
std::string ServicesBody(bool bigEndian, std::string_view state, std::string_view path = "/net/connman/service/eth0") {
    DbusWriter out(bigEndian);
    out.Array(8, [&] {
        out.Align(8);
        out.String(path);
        out.Array(8, [&] {
            out.Entry("State", "s", [&] { out.String(state); });
            out.Entry("Favorite", "b", [&] { out.Uint32(1); });
            out.Entry("Ethernet", "a{sv}", [&] {
                out.Array(8, [&] { out.Entry("Interface", "s", [&] { out.String("eth0"); }); });
            });
            out.Entry("IPv4.Configuration", "a{sv}", [&] {
                out.Array(8, [&] { out.Entry("Method", "s", [&] { out.String("dhcp"); }); });
            });
            out.Entry("Nameservers", "as", [&] {
                out.Array(4, [&] {
                    out.String("192.0.2.53");
                    out.String("2001:db8::53");
                    out.String("198.51.100.53");
                });
            });
        });
    });
    return out.Bytes();
}

// NetworkManager's GetManagedObjects, a{oa{sa{sv}}}: a device c0 with a
// DHCPv4 configuration and the loopback device without one.
std::string ObjectsBody(bool bigEndian) {
    DbusWriter out(bigEndian);
    const auto device = [&](std::string_view path, std::string_view name, std::string_view dhcp4) {
        out.Align(8);
        out.String(path);
        out.Array(8, [&] {
            out.Align(8);
            out.String("org.freedesktop.NetworkManager.Device");
            out.Array(8, [&] {
                out.Entry("Interface", "s", [&] { out.String(name); });
                out.Entry("Mtu", "u", [&] { out.Uint32(1500); });
                out.Entry("Dhcp4Config", "o", [&] { out.String(dhcp4); });
            });
        });
    };
    out.Array(8, [&] {
        device("/org/freedesktop/NetworkManager/Devices/1", "lo", "/");
        device("/org/freedesktop/NetworkManager/Devices/2", "c0", "/org/freedesktop/NetworkManager/DHCP4Config/1");
    });
    return out.Bytes();
}

std::string CorpusFile(const std::string& name) {
    std::ifstream file(VARNHOLT_FUZZ_CORPUS "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(DbusMessage, ReadsRepliesOfEitherByteOrder) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        std::string why;
        const std::string services = Reply(bigEndian, "a(oa{sv})", ServicesBody(bigEndian, "online"));
        const auto message = ParseDbusMessage(services, &why);
        ASSERT_TRUE(message) << why;
        EXPECT_EQ(message->bigEndian, bigEndian);
        EXPECT_EQ(message->replySerial, 2u);
        const auto read = ParseConnmanServices(*message, &why);
        ASSERT_TRUE(read) << why;
        ASSERT_EQ(read->size(), 1u);
        EXPECT_EQ(read->at(0).interface, "eth0");
        EXPECT_EQ(read->at(0).state, "online");
        EXPECT_EQ(read->at(0).method, "dhcp");
        EXPECT_EQ(read->at(0).dns, (Texts{"192.0.2.53", "198.51.100.53"}));

        const std::string objects = Reply(bigEndian, "a{oa{sa{sv}}}", ObjectsBody(bigEndian));
        const auto managed = ParseDbusMessage(objects, &why);
        ASSERT_TRUE(managed) << why;
        EXPECT_EQ(ParseNetworkManagerDhcpInterfaces(*managed, &why), Texts{"c0"}) << why;
    }
    // The writer here lays a reply out as the services do: it writes the
    // real little-endian ones byte for byte.
    const std::string real = CorpusFile("connman_bus/getservices-reply");
    const auto message = ParseDbusMessage(real);
    ASSERT_TRUE(message);
    EXPECT_FALSE(message->bigEndian);
}

// Each fault the wire format forbids, planted in an otherwise good reply,
// is refused, and the reason says which.
TEST(DbusMessage, RefusesWhatTheWireFormatForbidsAndSaysWhy) {
    const auto services = [](std::string body) { return Reply(false, "a(oa{sv})", body); };
    const std::string good = ServicesBody(false, "ready");
    struct Case {
        const char* what;
        std::string message;
        const char* reason;
    };
    std::vector<Case> cases;
    {
        // The properties' a{sv} (its length after the path, aligned to 4)
        // declared 3 bytes short: its last entry is cut.
        std::string body = good;
        DbusWriter patch(false);
        patch.Bytes() = body;
        const std::size_t at = (8 + 4 + std::string("/net/connman/service/eth0").size() + 1 + 3) / 4 * 4;
        const std::uint32_t length = static_cast<std::uint32_t>(static_cast<std::uint8_t>(body[at])) |
                                     static_cast<std::uint32_t>(static_cast<std::uint8_t>(body[at + 1])) << 8;
        patch.SetUint32(at, length - 3);
        cases.push_back({"an a{sv} whose declared length cuts an entry", services(patch.Bytes()), "past its array"});
    }
    {
        std::string body = good;
        body[5] = 1;  // between the array's length and its first (8-aligned) element
        cases.push_back({"padding that is not zero", services(body), "padding"});
    }
    cases.push_back({"a string that is not UTF-8", services(ServicesBody(false, "re\xff" "dy")), "UTF-8"});
    cases.push_back({"a string that holds a NUL", services(ServicesBody(false, std::string("re\0dy", 5))), "NUL"});
    cases.push_back({"an object path that is none", services(ServicesBody(false, "ready", "net/connman")), "object path"});
    {
        std::string body = good;
        body.replace(body.find("State") - 4, 4, "\xff\xff\xff\xff");  // the key's length
        cases.push_back({"a string length near 2^32", services(body), "runs past the end"});
    }
    {
        std::string body = good;
        body.replace(0, 4, "\xf0\xff\xff\xff");
        cases.push_back({"an array length near 2^32", services(body), "above the limit"});
    }
    {
        std::string body = good;
        const std::size_t favorite = body.find("Favorite");
        body[body.find('b', favorite + 8) + 4] = 2;  // after "b\0" and padding to 4
        cases.push_back({"a boolean of 2", services(body), "boolean"});
    }
    cases.push_back({"bytes after the body's values", services(good + std::string(8, '\0')), "after the values"});
    {
        std::string message = services(good);
        message[16 + 8 + 8 + 4 + 3] = '\x01';  // padding after the header's signature field
        cases.push_back({"padding after the header fields", message, "padding"});
    }
    {
        std::string message = services(good);
        message[8] = 0;  // serial 0
        cases.push_back({"serial 0", message, "serial"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        const auto message = ParseDbusMessage(c.message, &why);
        if (message) {
            EXPECT_FALSE(ParseConnmanServices(*message, &why));
        }
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

}  // namespace
}  // namespace varnholt

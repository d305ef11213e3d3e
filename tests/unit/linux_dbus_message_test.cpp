// The D-Bus wire format as the report reads it: replies of either byte
// order, built here value by value as the format lays them out, and every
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

namespace varnholt {
namespace {

using Texts = std::vector<std::string>;

// Writes values at their alignment from the start, in either byte order.
class Writer {
public:
    explicit Writer(bool bigEndian) : bigEndian_(bigEndian) {}
    std::size_t Size() const { return bytes_.size(); }
    std::string& Bytes() { return bytes_; }
    void Align(std::size_t alignment) {
        while (bytes_.size() % alignment != 0) bytes_ += '\0';
    }
    void Byte(std::uint8_t value) { bytes_ += static_cast<char>(value); }
    void Uint32(std::uint32_t value) {
        Align(4);
        for (int i = 0; i < 4; ++i) Byte(static_cast<std::uint8_t>(value >> (bigEndian_ ? 24 - 8 * i : 8 * i)));
    }
    void SetUint32(std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<char>(value >> (bigEndian_ ? 24 - 8 * i : 8 * i));
    }
    void String(std::string_view text) {
        Uint32(static_cast<std::uint32_t>(text.size()));
        bytes_.append(text).push_back('\0');
    }
    void Signature(std::string_view text) {
        Byte(static_cast<std::uint8_t>(text.size()));
        bytes_.append(text).push_back('\0');
    }
    // An array: its length, padding to its elements' alignment, the
    // elements (written by `elements`), then the length filled in.
    template <typename Elements>
    void Array(std::size_t alignment, Elements elements) {
        Uint32(0);
        const std::size_t length = bytes_.size() - 4;
        Align(alignment);
        const std::size_t start = bytes_.size();
        elements();
        SetUint32(length, static_cast<std::uint32_t>(bytes_.size() - start));
    }
    // One entry of an a{sv}: the key and a variant of `signature`.
    template <typename Value>
    void Entry(std::string_view key, std::string_view signature, Value value) {
        Align(8);
        String(key);
        Signature(signature);
        value();
    }

private:
    bool bigEndian_;
    std::string bytes_;
};

// A method return to serial 2 with `body` of `signature`.
std::string Reply(bool bigEndian, std::string_view signature, const std::string& body) {
    Writer out(bigEndian);
    out.Byte(bigEndian ? 'B' : 'l');
    out.Byte(2);  // METHOD_RETURN
    out.Byte(0);
    out.Byte(1);
    out.Uint32(static_cast<std::uint32_t>(body.size()));
    out.Uint32(9);  // serial
    out.Array(8, [&] {
        out.Align(8);
        out.Byte(5);  // REPLY_SERIAL
        out.Signature("u");
        out.Uint32(2);
        out.Align(8);
        out.Byte(8);  // SIGNATURE
        out.Signature("g");
        out.Signature(signature);
    });
    out.Align(8);
    return out.Bytes() + body;
}

// ConnMan's GetServices, a(oa{sv}): one service on `interface`.
std::string ServicesBody(bool bigEndian, std::string_view state, std::string_view path = "/net/connman/service/eth0") {
    Writer out(bigEndian);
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
    Writer out(bigEndian);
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
        Writer patch(false);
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

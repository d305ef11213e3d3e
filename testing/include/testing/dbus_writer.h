// D-Bus messages for tests, built value by value as the wire format lays
// them out, in either byte order: the replies a service or the bus daemon
// sends, written independently of the report's own reader and writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnholt::testing {

// Writes values at their alignment from the start, in either byte order.
class DbusWriter {
public:
    explicit DbusWriter(bool bigEndian) : bigEndian_(bigEndian) {}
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

// A method return (or, with an `errorName`, an error) of serial `serial` to
// the call of serial `replySerial`, its body `body` of `signature`: the
// header fields REPLY_SERIAL, ERROR_NAME where given, and SIGNATURE.
inline std::string DbusReply(bool bigEndian, std::uint32_t serial, std::uint32_t replySerial,
                             std::string_view signature, const std::string& body,
                             std::string_view errorName = {}) {
    DbusWriter out(bigEndian);
    out.Byte(bigEndian ? 'B' : 'l');
    out.Byte(errorName.empty() ? 2 : 3);  // METHOD_RETURN or ERROR
    out.Byte(0);
    out.Byte(1);
    out.Uint32(static_cast<std::uint32_t>(body.size()));
    out.Uint32(serial);
    out.Array(8, [&] {
        out.Align(8);
        out.Byte(5);  // REPLY_SERIAL
        out.Signature("u");
        out.Uint32(replySerial);
        if (!errorName.empty()) {
            out.Align(8);
            out.Byte(4);  // ERROR_NAME
            out.Signature("s");
            out.String(errorName);
        }
        out.Align(8);
        out.Byte(8);  // SIGNATURE
        out.Signature("g");
        out.Signature(signature);
    });
    out.Align(8);
    return out.Bytes() + body;
}

}  // namespace varnholt::testing

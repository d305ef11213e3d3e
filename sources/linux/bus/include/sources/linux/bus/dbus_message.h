// The few D-Bus wire-format pieces the report needs to ask one service a
// question over the system bus: a method call written out, and a reply's
// header and body read back, bounds-checked, in either byte order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnholt {

// A method call without arguments, or with the one string `argument`,
// flagged NO_AUTO_START: a service that is not running is never started by
// the question.
std::string DbusMethodCall(std::uint32_t serial, std::string_view path, std::string_view interface,
                           std::string_view member, std::string_view destination,
                           std::optional<std::string_view> argument = std::nullopt);

// How long the message that begins `bytes` is in all, once its first 16
// bytes are there; nothing when they are not, or do not begin a message.
std::optional<std::size_t> DbusMessageLength(std::string_view bytes);

enum class DbusMessageType : std::uint8_t { kMethodCall = 1, kMethodReturn = 2, kError = 3, kSignal = 4 };

// A whole message as read.
struct DbusMessage {
    DbusMessageType type = DbusMessageType::kSignal;
    bool bigEndian = false;
    std::uint32_t replySerial = 0;  // 0 when absent
    std::string signature;          // of the body
    std::string_view body;          // into the bytes parsed
};
// A message the wire format forbids is nothing; `why`, where given, is
// then told what was wrong and where.
std::optional<DbusMessage> ParseDbusMessage(std::string_view bytes, std::string* why = nullptr);

// Reads the values of a message body in order, each at its alignment from
// the body's start (which the wire format aligns to 8), as strictly as the
// wire format: every read checks its bounds (without ever wrapping an
// offset), padding is zero, strings are UTF-8 without NUL, object paths and
// signatures well-formed, booleans 0 or 1, and an array's elements end
// exactly at its declared length. On the first fault the reader fails,
// stays failed and keeps what was wrong and where (Failure()).
class DbusReader {
public:
    DbusReader(std::string_view body, bool bigEndian) : data_(body), bigEndian_(bigEndian) {}

    bool Failed() const { return failed_; }
    // What was wrong, and at which byte of the data read; "" while not failed.
    const std::string& Failure() const { return failure_; }
    std::uint8_t Byte();
    std::uint32_t Uint32();
    std::string_view String();      // 's'
    std::string_view ObjectPath();  // 'o'
    std::string_view Signature();   // 'g'
    // The end offset of an array that begins here, its elements aligned to
    // `elementAlignment` (the offset of its first element is then Offset()).
    std::size_t ArrayEnd(std::size_t elementAlignment);
    // Whether another element of the array that ends at `end` follows:
    // false at its end, and false with the reader failed where the elements
    // read ran past it (the declared length cut an element).
    bool More(std::size_t end);
    std::size_t Offset() const { return at_; }
    void Align(std::size_t alignment);
    // Reads past one value of the single complete type `signature`.
    void Skip(std::string_view signature);
    // Fails the reader unless every byte was read: a body holds its
    // signature's values and nothing after them.
    void Finish();
    // Fails the reader, with `what` as the reason, at the current offset.
    void Fail(std::string_view what);

private:
    // `length` bytes of text and the NUL that ends them.
    std::string_view Text(std::size_t length);
    // `text`, read from `start`; where it is not `valid`, nothing, and the
    // reader fails at `start` for `what`.
    std::string_view Checked(std::size_t start, std::string_view text, bool (*valid)(std::string_view),
                             std::string_view what);
    bool Need(std::size_t bytes);
    void FailAt(std::size_t offset, std::string_view what);
    void SkipOne(std::string_view& signature, int depth);

    std::string_view data_;
    bool bigEndian_;
    std::size_t at_ = 0;
    bool failed_ = false;
    std::string failure_;
};

// Reads a property map, a{sv}, that begins here: calls `entry(key,
// signature)` for each entry, which reads (or Skip()s) the value of that
// signature.
template <typename EntryFn>
void ReadPropertyMap(DbusReader& reader, EntryFn entry) {
    const std::size_t end = reader.ArrayEnd(8);
    while (reader.More(end)) {
        reader.Align(8);
        const std::string_view key = reader.String();
        entry(key, reader.Signature());
    }
}

// The length of the single complete type that begins `signature`, or 0
// when it does not begin with one.
std::size_t DbusCompleteTypeLength(std::string_view signature);

// Whether `signature` is a valid signature (complete types one after
// another, at most 255 characters) and `path` a valid object path ("/", or
// '/'-separated elements of [A-Za-z0-9_], none empty, no trailing '/').
bool IsDbusSignature(std::string_view signature);
// Whether `text` is well-formed UTF-8 without NUL, as every D-Bus string is.
bool IsDbusText(std::string_view text);
bool IsDbusObjectPath(std::string_view path);

}  // namespace varnholt

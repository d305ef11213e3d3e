#include "sources/linux/bus/dbus_message.h"

#include "base/safe_text.h"

namespace varnholt {
namespace {

constexpr std::size_t kFixedHeader = 16;
// The wire format's own limits: 64 MiB for an array, 128 MiB for a message;
// a signature nests at most 32 arrays and 32 structures.
constexpr std::uint32_t kMaxArray = 64u * 1024 * 1024;
constexpr std::uint32_t kMaxMessage = 128u * 1024 * 1024;
constexpr int kMaxDepth = 64;

constexpr std::uint8_t kNoAutoStart = 0x2;
constexpr std::uint8_t kFieldPath = 1, kFieldInterface = 2, kFieldMember = 3, kFieldReplySerial = 5,
                       kFieldDestination = 6, kFieldSignature = 8;

std::size_t Padding(std::size_t offset, std::size_t alignment) { return (alignment - offset % alignment) % alignment; }

std::size_t AlignmentOf(char type) {
    switch (type) {
    case 'n': case 'q': return 2;
    case 'b': case 'i': case 'u': case 'h': case 's': case 'o': case 'a': return 4;
    case 'x': case 't': case 'd': case '(': case '{': return 8;
    default: return 1;
    }
}

bool IsBasic(char type) { return std::string_view("ybnqiuxtdhsog").find(type) != std::string_view::npos; }

std::size_t CompleteTypeLength(std::string_view signature, int depth) {
    if (signature.empty() || depth > kMaxDepth) return 0;
    const char type = signature[0];
    if (IsBasic(type) || type == 'v') return 1;
    if (type == 'a') {
        const std::size_t element = CompleteTypeLength(signature.substr(1), depth + 1);
        return element == 0 ? 0 : 1 + element;
    }
    if (type == '(') {
        std::size_t at = 1;
        while (at < signature.size() && signature[at] != ')') {
            const std::size_t member = CompleteTypeLength(signature.substr(at), depth + 1);
            if (member == 0) return 0;
            at += member;
        }
        return at < signature.size() && at > 1 ? at + 1 : 0;
    }
    if (type == '{') {
        if (signature.size() < 2 || !IsBasic(signature[1])) return 0;
        const std::size_t value = CompleteTypeLength(signature.substr(2), depth + 1);
        if (value == 0 || 2 + value >= signature.size() || signature[2 + value] != '}') return 0;
        return 3 + value;
    }
    return 0;
}

class Writer {
public:
    void Byte(std::uint8_t value) { bytes_ += static_cast<char>(value); }
    void Uint32(std::uint32_t value) {
        Align(4);
        for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<std::uint8_t>(value >> shift));
    }
    void Align(std::size_t alignment) { bytes_.append(Padding(bytes_.size(), alignment), '\0'); }
    void String(std::string_view text) {
        Uint32(static_cast<std::uint32_t>(text.size()));
        bytes_.append(text).push_back('\0');
    }
    void Signature(std::string_view text) {
        Byte(static_cast<std::uint8_t>(text.size()));
        bytes_.append(text).push_back('\0');
    }
    // A header field: (code, variant of one string-like value).
    void Field(std::uint8_t code, char type, std::string_view value) {
        Align(8);
        Byte(code);
        Signature(std::string_view(&type, 1));
        String(value);
    }
    std::string& Bytes() { return bytes_; }

private:
    std::string bytes_;
};

}  // namespace

std::size_t DbusCompleteTypeLength(std::string_view signature) { return CompleteTypeLength(signature, 0); }

bool IsDbusText(std::string_view text) { return ValidUtf8Length(text) == text.size(); }

bool IsDbusSignature(std::string_view signature) {
    if (signature.size() > 255) return false;
    while (!signature.empty()) {
        const std::size_t length = DbusCompleteTypeLength(signature);
        if (length == 0) return false;
        signature.remove_prefix(length);
    }
    return true;
}

bool IsDbusObjectPath(std::string_view path) {
    if (path.empty() || path.front() != '/') return false;
    if (path.size() == 1) return true;
    if (path.back() == '/') return false;
    char previous = '\0';
    for (const char c : path) {
        const bool element = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!element && c != '/') return false;
        if (c == '/' && previous == '/') return false;
        previous = c;
    }
    return true;
}

std::string DbusMethodCall(std::uint32_t serial, std::string_view path, std::string_view interface,
                           std::string_view member, std::string_view destination,
                           std::optional<std::string_view> argument) {
    Writer out;
    out.Byte('l');  // little-endian
    out.Byte(static_cast<std::uint8_t>(DbusMessageType::kMethodCall));
    out.Byte(kNoAutoStart);
    out.Byte(1);  // protocol version
    out.Uint32(0);  // the body's length, set below
    out.Uint32(serial);
    out.Uint32(0);  // the header fields' length, set below
    out.Field(kFieldPath, 'o', path);
    out.Field(kFieldInterface, 's', interface);
    out.Field(kFieldMember, 's', member);
    out.Field(kFieldDestination, 's', destination);
    if (argument) {
        out.Align(8);
        out.Byte(kFieldSignature);
        out.Signature("g");
        out.Signature("s");
    }
    std::string& bytes = out.Bytes();
    const auto fields = static_cast<std::uint32_t>(bytes.size() - kFixedHeader);
    for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<char>(fields >> (8 * i));
    out.Align(8);
    if (argument) {
        const std::size_t bodyStart = bytes.size();
        out.String(*argument);  // at offset 0 of the body, aligned already
        const auto body = static_cast<std::uint32_t>(bytes.size() - bodyStart);
        for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(body >> (8 * i));
    }
    return bytes;
}

std::optional<std::size_t> DbusMessageLength(std::string_view bytes) {
    if (bytes.size() < kFixedHeader || (bytes[0] != 'l' && bytes[0] != 'B') || bytes[3] != 1) return std::nullopt;
    DbusReader header(bytes.substr(0, kFixedHeader), bytes[0] == 'B');
    header.Byte(), header.Byte(), header.Byte(), header.Byte();
    const std::uint32_t body = header.Uint32();
    header.Uint32();
    const std::uint32_t fields = header.Uint32();
    // Each is bounded first, so that their sum cannot wrap a 32-bit size_t.
    if (body > kMaxMessage || fields > kMaxArray) return std::nullopt;
    const std::size_t total = kFixedHeader + fields + Padding(fields, 8) + body;
    if (total > kMaxMessage) return std::nullopt;
    return total;
}

namespace {

std::optional<DbusMessage> Refused(std::string* why, std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return std::nullopt;
}

}  // namespace

std::optional<DbusMessage> ParseDbusMessage(std::string_view bytes, std::string* why) {
    const auto length = DbusMessageLength(bytes);
    if (!length) return Refused(why, "no D-Bus message: its fixed header is cut, unknown or gives too great a length");
    if (*length != bytes.size()) {
        return Refused(why, "the message's header gives " + std::to_string(*length) + " bytes, not the " +
                                std::to_string(bytes.size()) + " there are");
    }
    DbusMessage message;
    message.bigEndian = bytes[0] == 'B';
    const auto type = static_cast<std::uint8_t>(bytes[1]);
    if (type < 1 || type > 4) return Refused(why, "unknown message type " + std::to_string(type));
    message.type = static_cast<DbusMessageType>(type);

    DbusReader fixed(bytes.substr(4, 12), message.bigEndian);
    const std::uint32_t bodyLength = fixed.Uint32();
    const std::uint32_t serial = fixed.Uint32();
    const std::uint32_t fieldsLength = fixed.Uint32();
    if (serial == 0) return Refused(why, "the message's serial is 0");
    // The fields start at offset 16, a multiple of 8: alignment from there
    // is alignment in the message.
    DbusReader fields(bytes.substr(kFixedHeader, fieldsLength), message.bigEndian);
    bool hasSignature = false;
    while (fields.More(fieldsLength)) {
        fields.Align(8);
        const std::uint8_t code = fields.Byte();
        const std::string_view signature = fields.Signature();
        if (code == kFieldReplySerial && signature == "u") {
            message.replySerial = fields.Uint32();
        } else if (code == kFieldSignature && signature == "g") {
            message.signature.assign(fields.Signature());
            hasSignature = true;
        } else {
            fields.Skip(signature);  // fails the reader unless one complete type
        }
    }
    if (fields.Failed()) return Refused(why, "header fields: " + fields.Failure());
    // Zero padding up to the body, which starts at a multiple of 8.
    const std::size_t bodyStart = kFixedHeader + fieldsLength + Padding(fieldsLength, 8);
    for (std::size_t at = kFixedHeader + fieldsLength; at < bodyStart; ++at) {
        if (bytes[at] != '\0') return Refused(why, "byte " + std::to_string(at) + ", padding before the body, is not 0");
    }
    if ((message.type == DbusMessageType::kMethodReturn || message.type == DbusMessageType::kError) &&
        message.replySerial == 0) {
        return Refused(why, "a reply without the serial it answers");
    }
    if (bodyLength != 0 && !hasSignature) return Refused(why, "a body without a signature");
    message.body = bytes.substr(bodyStart);
    return message;
}

void DbusReader::Fail(std::string_view what) { FailAt(at_, what); }

void DbusReader::FailAt(std::size_t offset, std::string_view what) {
    if (failed_) return;
    failed_ = true;
    failure_ = "at byte " + std::to_string(offset) + ": " + std::string(what);
}

void DbusReader::Finish() {
    if (at_ != data_.size()) Fail(std::to_string(data_.size() - at_) + " bytes after the values of the signature");
}

bool DbusReader::Need(std::size_t bytes) {
    // at_ never passes the data's end, so the subtraction cannot wrap.
    if (!failed_ && bytes > data_.size() - at_) {
        Fail(std::to_string(bytes) + " bytes needed, " + std::to_string(data_.size() - at_) + " left");
    }
    return !failed_;
}

void DbusReader::Align(std::size_t alignment) {
    const std::size_t padding = Padding(at_, alignment);
    if (!Need(padding)) return;
    for (std::size_t i = 0; i < padding; ++i) {
        if (data_[at_] != '\0') return Fail("padding byte is not 0");
        ++at_;
    }
}

std::uint8_t DbusReader::Byte() {
    if (!Need(1)) return 0;
    return static_cast<std::uint8_t>(data_[at_++]);
}

std::uint32_t DbusReader::Uint32() {
    Align(4);
    if (!Need(4)) return 0;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::uint8_t>(data_[at_ + (bigEndian_ ? i : 3 - i)]);
        value = value << 8 | byte;
    }
    at_ += 4;
    return value;
}

std::string_view DbusReader::String() {
    Align(4);
    const std::size_t start = at_;
    return Checked(start, Text(Uint32()), IsDbusText, "a string that is not UTF-8 or holds a NUL");
}

std::string_view DbusReader::ObjectPath() {
    Align(4);
    const std::size_t start = at_;
    return Checked(start, Text(Uint32()), IsDbusObjectPath, "not an object path");
}

std::string_view DbusReader::Signature() {
    const std::size_t start = at_;
    return Checked(start, Text(Byte()), IsDbusSignature, "not a signature");
}

std::string_view DbusReader::Checked(std::size_t start, std::string_view text, bool (*valid)(std::string_view),
                                     std::string_view what) {
    if (failed_ || valid(text)) return text;
    FailAt(start, what);
    return {};
}

std::string_view DbusReader::Text(std::size_t length) {
    if (failed_) return {};
    // The text and its NUL: compared without adding to `length`, which
    // may be near the largest size_t.
    if (length >= data_.size() - at_) {
        Fail("a text of " + std::to_string(length) + " bytes runs past the end");
        return {};
    }
    if (data_[at_ + length] != '\0') {
        Fail("a text not ended by NUL");
        return {};
    }
    const std::string_view text = data_.substr(at_, length);
    at_ += length + 1;
    return text;
}

std::size_t DbusReader::ArrayEnd(std::size_t elementAlignment) {
    const std::uint32_t length = Uint32();
    Align(elementAlignment);
    if (failed_) return at_;
    if (length > kMaxArray) {
        Fail("an array of " + std::to_string(length) + " bytes, above the limit of 64 MiB");
        return at_;
    }
    if (!Need(length)) return at_;
    return at_ + length;
}

bool DbusReader::More(std::size_t end) {
    if (failed_) return false;
    if (at_ > end) {
        Fail("an element runs " + std::to_string(at_ - end) + " bytes past its array's declared length");
        return false;
    }
    return at_ < end;
}

void DbusReader::Skip(std::string_view signature) {
    if (DbusCompleteTypeLength(signature) != signature.size()) {
        Fail("a value whose signature is not one complete type");
        return;
    }
    SkipOne(signature, 0);
}

void DbusReader::SkipOne(std::string_view& signature, int depth) {
    if (failed_) return;
    if (signature.empty() || depth > kMaxDepth) return Fail("a signature nested too deep or cut");
    const char type = signature[0];
    signature.remove_prefix(1);
    switch (type) {
    case 'y': Byte(); return;
    case 'n': case 'q': Align(2); if (Need(2)) at_ += 2; return;
    case 'b': {
        Align(4);
        const std::size_t start = at_;
        if (Uint32() > 1) FailAt(start, "a boolean that is neither 0 nor 1");
        return;
    }
    case 'i': case 'u': case 'h': Uint32(); return;
    case 'x': case 't': case 'd': Align(8); if (Need(8)) at_ += 8; return;
    case 's': String(); return;
    case 'o': ObjectPath(); return;
    case 'g': Signature(); return;
    case 'v': {
        std::string_view inner = Signature();
        if (failed_) return;
        if (DbusCompleteTypeLength(inner) != inner.size()) return Fail("a variant whose signature is not one complete type");
        SkipOne(inner, depth + 1);
        return;
    }
    case 'a': {
        const std::string_view element = signature.substr(0, DbusCompleteTypeLength(signature));
        signature.remove_prefix(element.size());
        const std::size_t end = ArrayEnd(AlignmentOf(element.empty() ? 'y' : element[0]));
        while (More(end)) {
            std::string_view one = element;
            SkipOne(one, depth + 1);
        }
        return;
    }
    case '(': case '{': {
        Align(8);
        const char close = type == '(' ? ')' : '}';
        while (!failed_ && !signature.empty() && signature[0] != close) SkipOne(signature, depth + 1);
        if (signature.empty()) Fail("a structure whose signature is not closed");
        else signature.remove_prefix(1);
        return;
    }
    default: Fail(std::string("unknown type code '") + type + "'");
    }
}

}  // namespace varnholt

#include "sources/linux/bus/dbus_message.h"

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
    if (body > kMaxMessage || fields > kMaxArray) return std::nullopt;
    const std::size_t total = kFixedHeader + fields + Padding(fields, 8) + body;
    if (total > kMaxMessage) return std::nullopt;
    return total;
}

std::optional<DbusMessage> ParseDbusMessage(std::string_view bytes) {
    const auto length = DbusMessageLength(bytes);
    if (!length || *length != bytes.size()) return std::nullopt;
    DbusMessage message;
    message.bigEndian = bytes[0] == 'B';
    const auto type = static_cast<std::uint8_t>(bytes[1]);
    if (type < 1 || type > 4) return std::nullopt;
    message.type = static_cast<DbusMessageType>(type);

    DbusReader fixed(bytes.substr(12, 4), message.bigEndian);
    const std::uint32_t fieldsLength = fixed.Uint32();
    // The fields start at offset 16, a multiple of 8: alignment from there
    // is alignment in the message.
    DbusReader fields(bytes.substr(kFixedHeader, fieldsLength), message.bigEndian);
    while (!fields.Failed() && fields.Offset() < fieldsLength) {
        fields.Align(8);
        const std::uint8_t code = fields.Byte();
        const std::string_view signature = fields.Signature();
        if (code == kFieldReplySerial && signature == "u") {
            message.replySerial = fields.Uint32();
        } else if (code == kFieldSignature && signature == "g") {
            message.signature.assign(fields.Signature());
        } else {
            fields.Skip(signature);  // fails the reader unless one complete type
        }
    }
    if (fields.Failed()) return std::nullopt;
    message.body = bytes.substr(kFixedHeader + fieldsLength + Padding(fieldsLength, 8));
    return message;
}

bool DbusReader::Need(std::size_t bytes) {
    if (failed_ || bytes > data_.size() - at_) failed_ = true;
    return !failed_;
}

void DbusReader::Align(std::size_t alignment) {
    const std::size_t padding = Padding(at_, alignment);
    if (Need(padding)) at_ += padding;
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
    return Text(Uint32());
}

std::string_view DbusReader::Signature() {
    return Text(Byte());
}

std::string_view DbusReader::Text(std::size_t length) {
    if (!Need(length + 1) || data_[at_ + length] != '\0') {
        failed_ = true;
        return {};
    }
    const std::string_view text = data_.substr(at_, length);
    at_ += length + 1;
    return text;
}

std::size_t DbusReader::ArrayEnd(std::size_t elementAlignment) {
    const std::uint32_t length = Uint32();
    Align(elementAlignment);
    if (length > kMaxArray || !Need(length)) {
        failed_ = true;
        return at_;
    }
    return at_ + length;
}

void DbusReader::Skip(std::string_view signature) {
    if (DbusCompleteTypeLength(signature) != signature.size()) {
        failed_ = true;
        return;
    }
    SkipOne(signature, 0);
}

void DbusReader::SkipOne(std::string_view& signature, int depth) {
    if (failed_ || signature.empty() || depth > kMaxDepth) {
        failed_ = true;
        return;
    }
    const char type = signature[0];
    signature.remove_prefix(1);
    switch (type) {
    case 'y': Byte(); return;
    case 'n': case 'q': Align(2); if (Need(2)) at_ += 2; return;
    case 'b': case 'i': case 'u': case 'h': Uint32(); return;
    case 'x': case 't': case 'd': Align(8); if (Need(8)) at_ += 8; return;
    case 's': case 'o': String(); return;
    case 'g': Signature(); return;
    case 'v': {
        std::string_view inner = Signature();
        if (failed_ || DbusCompleteTypeLength(inner) != inner.size()) {
            failed_ = true;
            return;
        }
        SkipOne(inner, depth + 1);
        return;
    }
    case 'a': {
        const std::string_view element = signature.substr(0, DbusCompleteTypeLength(signature));
        signature.remove_prefix(element.size());
        const std::size_t end = ArrayEnd(AlignmentOf(element.empty() ? 'y' : element[0]));
        while (!failed_ && at_ < end) {
            std::string_view one = element;
            SkipOne(one, depth + 1);
        }
        if (at_ != end) failed_ = true;
        return;
    }
    case '(': case '{': {
        Align(8);
        const char close = type == '(' ? ')' : '}';
        while (!failed_ && !signature.empty() && signature[0] != close) SkipOne(signature, depth + 1);
        if (signature.empty()) failed_ = true;
        else signature.remove_prefix(1);
        return;
    }
    default: failed_ = true;
    }
}

}  // namespace varnholt

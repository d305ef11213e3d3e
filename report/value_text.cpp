#include "report/value_text.h"

#include <array>
#include <charconv>

namespace varnholt {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

#ifdef _WIN32
constexpr bool kTextIsUtf8 = false;
#else
constexpr bool kTextIsUtf8 = true;
#endif

// The length of the character at `text[at]` when it is one that is escaped
// (a C0 control, DEL; in UTF-8 a C1 control, U+2028, U+2029), else 0; its
// code point in `code`.
std::size_t EscapedLength(std::string_view text, std::size_t at, unsigned& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned first = byte(at);
    if (first < 0x20 || first == 0x7F) {
        code = first;
        return 1;
    }
    if (!kTextIsUtf8) return 0;
    // U+0080 to U+009F: C2 80 to C2 9F.
    if (first == 0xC2 && at + 1 < text.size() && byte(at + 1) >= 0x80 && byte(at + 1) <= 0x9F) {
        code = byte(at + 1);
        return 2;
    }
    // U+2028 and U+2029: E2 80 A8 and E2 80 A9.
    if (first == 0xE2 && at + 2 < text.size() && byte(at + 1) == 0x80 && (byte(at + 2) == 0xA8 || byte(at + 2) == 0xA9)) {
        code = 0x2000u | (byte(at + 2) - 0x80u);
        return 3;
    }
    return 0;
}

void AppendEscape(std::string& out, unsigned code) {
    if (code < 0x80) {
        out.append("\\x").push_back(kHexDigits[code >> 4]);
        out.push_back(kHexDigits[code & 0xF]);
        return;
    }
    out.append("\\u");
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHexDigits[(code >> shift) & 0xF]);
}

// The bytes that may start an escape or a backslash that needs doubling,
// looked up in one step for each byte of a value.
constexpr auto kMayNeedCare = [] {
    std::array<bool, 256> table{};
    for (unsigned byte = 0; byte < 0x20; ++byte) table[byte] = true;
    table[0x7F] = true;
    table['\\'] = true;
    if (kTextIsUtf8) table[0xC2] = table[0xE2] = true;
    return table;
}();

}  // namespace

void AppendDecimalText(std::string& out, std::uint32_t field) {
    char digits[12];  // "-2147483648"
    const auto written = std::to_chars(digits, digits + sizeof digits, static_cast<std::int32_t>(field));
    out.append(digits, written.ptr);
}

void AppendHardwareAddressText(std::string& out, const std::uint8_t (&address)[8]) {
    char text[17];
    for (std::size_t i = 0; i < 6; ++i) {
        text[i * 3] = kHexDigits[address[i] >> 4];
        text[i * 3 + 1] = kHexDigits[address[i] & 0x0F];
        if (i < 5) text[i * 3 + 2] = ':';
    }
    out.append(text, sizeof text);
}

void AppendVisibleText(std::string& out, std::string_view text) {
    // Runs of plain characters go in whole; only the bytes that may start
    // an escape or a backslash that needs doubling are looked at one by one.
    const auto mayNeedCare = [](char c) { return kMayNeedCare[static_cast<unsigned char>(c)]; };
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t plain = at;
        while (plain < text.size() && !mayNeedCare(text[plain])) ++plain;
        out.append(text.data() + at, plain - at);
        at = plain;
        if (at == text.size()) break;
        unsigned code = 0;
        if (const std::size_t length = EscapedLength(text, at, code); length != 0) {
            AppendEscape(out, code);
            at += length;
            continue;
        }
        if (text[at] == '\\' && at + 1 < text.size()) {
            const char next = text[at + 1];
            unsigned ignored = 0;
            if (next == 'x' || next == 'u' || next == '\\' || EscapedLength(text, at + 1, ignored) != 0) {
                out.push_back('\\');
            }
        }
        out.push_back(text[at]);
        ++at;
    }
}

std::string VisibleText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendVisibleText(out, text);
    return out;
}

std::string TrimmedErrorText(std::string text) {
    const auto end = text.find_last_not_of(" \t\r\n");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text.empty() ? std::string("no description of this error") : text;
}

}  // namespace varnholt

#include "report/json_text.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace varnholt {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

void AppendUnicodeEscape(std::string& out, std::uint32_t codePoint) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(codePoint >> shift) & 0xF];
}

bool IsContinuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 sequence at the start of `text` (not
// empty), or 0 with `badLength` set to the length of its maximal
// ill-formed part (at least 1).
std::size_t SequenceLength(std::string_view text, std::size_t& badLength) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        badLength = 1;
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const bool fits = i < text.size() && (i == 1 ? IsContinuation(static_cast<unsigned char>(text[i]), low, high)
                                                      : IsContinuation(static_cast<unsigned char>(text[i])));
        if (!fits) {
            badLength = i;
            return 0;
        }
    }
    return length;
}

std::uint32_t CodePointOf(std::string_view sequence) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(sequence[i])); };
    switch (sequence.size()) {
        case 2: return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
        case 3: return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
        default: return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
    }
}

void AppendAscii(std::string& out, char c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        AppendUnicodeEscape(out, static_cast<unsigned char>(c));
    } else {
        out += c;
    }
}

// C1 controls, among them NEL (U+0085), and the line and paragraph separators.
bool IsEscapedMultibyte(std::uint32_t codePoint) {
    return (codePoint >= 0x80 && codePoint <= 0x9F) || codePoint == 0x2028 || codePoint == 0x2029;
}

// The bytes that stand for themselves in a JSON string.
constexpr auto kPlainAscii = [] {
    std::array<bool, 256> table{};
    for (unsigned byte = 0x20; byte < 0x7F; ++byte) table[byte] = byte != '"' && byte != '\\';
    return table;
}();

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    while (!text.empty()) {
        // Printable ASCII but the quote and the backslash goes in by runs.
        std::size_t plain = 0;
        while (plain < text.size() && kPlainAscii[static_cast<unsigned char>(text[plain])]) ++plain;
        if (plain != 0) {
            out.append(text.data(), plain);
            text.remove_prefix(plain);
            continue;
        }
        std::size_t badLength = 0;
        const std::size_t length = SequenceLength(text, badLength);
        if (length == 1) {
            AppendAscii(out, text[0]);
        } else if (length == 0) {
            out += kReplacement;
            text.remove_prefix(badLength);
            continue;
        } else {
            const std::string_view sequence = text.substr(0, length);
            const std::uint32_t codePoint = CodePointOf(sequence);
            if (IsEscapedMultibyte(codePoint)) {
                AppendUnicodeEscape(out, codePoint);
            } else {
                out += sequence;
            }
        }
        text.remove_prefix(length);
    }
    out += '"';
}

}  // namespace varnholt

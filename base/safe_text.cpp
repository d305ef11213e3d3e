#include "base/safe_text.h"

#include <array>
#include <cstdint>

namespace varnholt {
namespace {

#ifdef _WIN32
constexpr bool kTextIsUtf8 = false;
#else
constexpr bool kTextIsUtf8 = true;
#endif

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The cast keeps bytes above 0x7F from turning negative where char is signed; the results index
// the 256-entry tables.
unsigned ByteAt(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

bool IsContinuation(unsigned byte, unsigned low = 0x80, unsigned high = 0xBF) {
    return byte >= low && byte <= high;
}

// Expects bytes that DecodeUtf8 has already checked, and a length of 1 to 4. For E2 82 AC it joins
// 0x2 << 12, 0x02 << 6 and 0x2C into U+20AC.
char32_t CodePointOf(std::string_view text, std::size_t length) {
    const auto bits = [&](std::size_t i) { return static_cast<char32_t>(ByteAt(text, i) & 0x3F); };
    switch (length) {
        case 1: return ByteAt(text, 0);
        case 2: return (ByteAt(text, 0) & 0x1Fu) << 6 | bits(1);
        case 3: return (ByteAt(text, 0) & 0x0Fu) << 12 | bits(1) << 6 | bits(2);
        default: return (ByteAt(text, 0) & 0x07u) << 18 | bits(1) << 12 | bits(2) << 6 | bits(3);
    }
}

// Appends `value`'s lowest `digits` hexadecimal digits.
void AppendHex(std::string& out, unsigned value, int digits, bool upperCase) {
    // Highest digit first. HexDigit masks to four bits, so the higher bits left after the shift do
    // not matter: 0x1B with two digits gives '1', then 'B'.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out.push_back(HexDigit(value >> shift, upperCase));
}

// A byte table: which bytes go into the output as they are, in runs.
using ByteSet = std::array<bool, 256>;

// Printable ASCII but the backslash, and where text is not UTF-8 every byte
// above 0x7F but DEL.
constexpr ByteSet kVisibleAsItself = [] {
    ByteSet set{};
    for (unsigned byte = 0x20; byte < 0x7F; ++byte) set[byte] = byte != '\\';
    if (!kTextIsUtf8) {
        for (unsigned byte = 0x80; byte < 0x100; ++byte) set[byte] = true;
    }
    return set;
}();

// Printable ASCII but the quote and the backslash.
constexpr ByteSet kJsonAsItself = [] {
    ByteSet set{};
    for (unsigned byte = 0x20; byte < 0x7F; ++byte) set[byte] = byte != '"' && byte != '\\';
    return set;
}();

// The length of the run of bytes at the start of `text` that are in `set`.
std::size_t RunOf(const ByteSet& set, std::string_view text) {
    std::size_t length = 0;
    while (length < text.size() && set[ByteAt(text, length)]) ++length;
    return length;
}

// What a report line makes of the character at the start of `text`.
struct VisibleCharacter {
    enum Kind { kAsItIs, kEscaped, kNotUtf8 } kind;
    std::size_t length;
    char32_t codePoint;
};

VisibleCharacter NextVisibleCharacter(std::string_view text) {
    const unsigned byte = ByteAt(text, 0);
    if (!kTextIsUtf8 || byte < 0x80) {
        // The extra test for below 0x80 matters where text is not UTF-8: there 0x80 to 0x9F are
        // ordinary characters, though ActsInsteadOfShowing would count them as C1 controls.
        return {ActsInsteadOfShowing(byte) && byte < 0x80 ? VisibleCharacter::kEscaped : VisibleCharacter::kAsItIs,
                1, byte};
    }
    const Utf8Character c = DecodeUtf8(text);
    if (!c.wellFormed) return {VisibleCharacter::kNotUtf8, c.length, 0};
    return {ActsInsteadOfShowing(c.codePoint) ? VisibleCharacter::kEscaped : VisibleCharacter::kAsItIs, c.length,
            c.codePoint};
}

// Whether what follows a backslash would make it read as an escape.
bool StartsLikeAnEscape(std::string_view rest) {
    // A backslash that ends the text stays single.
    if (rest.empty()) return false;
    if (rest[0] == 'x' || rest[0] == 'u' || rest[0] == '\\') return true;
    // Such a character will itself be written starting with a backslash. A backslash before byte
    // 0x1B therefore comes out as \\\x1B: the doubled one, then the escape.
    return NextVisibleCharacter(rest).kind != VisibleCharacter::kAsItIs;
}

// A byte as \xHH.
void AppendByteEscape(std::string& out, unsigned byte) {
    out.append("\\x");
    AppendHex(out, byte, 2, true);
}

// A character as \u and four hexadecimal digits: upper-case in a report
// line, lower-case in JSON.
void AppendUnicodeEscape(std::string& out, char32_t codePoint, bool upperCase) {
    // Four digits suffice, since the highest character that acts instead of showing is U+2029.
    out.append("\\u");
    AppendHex(out, codePoint, 4, upperCase);
}

// A character below U+0080 as its byte's escape, any other as \uHHHH.
void AppendCharacterEscape(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        AppendByteEscape(out, codePoint);
    } else {
        AppendUnicodeEscape(out, codePoint, true);
    }
}

// Takes one-byte characters only, so the narrowing to char at the end loses nothing.
void AppendJsonAscii(std::string& out, char32_t c) {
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
    if (ActsInsteadOfShowing(c)) {
        AppendUnicodeEscape(out, c, false);
    } else {
        out.push_back(static_cast<char>(c));
    }
}

}  // namespace

Utf8Character DecodeUtf8(std::string_view text) {
    const unsigned lead = ByteAt(text, 0);
    if (lead < 0x80) return {1, lead, true};
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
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
        // Stray continuation bytes land here, as do C0 and C1, which could only start overlong
        // forms, and F5 upwards, which would exceed U+10FFFF.
        return {1, 0, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const bool fits = i < text.size() && (i == 1 ? IsContinuation(ByteAt(text, i), low, high)
                                                      : IsContinuation(ByteAt(text, i)));
        // The byte that does not fit is left out of the length, so it starts the next character:
        // E2 82 41 gives an ill-formed part of two bytes, and 'A' survives.
        if (!fits) return {i, 0, false};
    }
    return {length, CodePointOf(text, length), true};
}

void AppendVisibleText(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const std::size_t plain = RunOf(kVisibleAsItself, text);
        out.append(text.data(), plain);
        text.remove_prefix(plain);
        if (text.empty()) break;
        // Has to come before NextVisibleCharacter, which would class a backslash as written as it
        // is and skip the doubling.
        if (text[0] == '\\') {
            out.append(StartsLikeAnEscape(text.substr(1)) ? "\\\\" : "\\");
            text.remove_prefix(1);
            continue;
        }
        const VisibleCharacter c = NextVisibleCharacter(text);
        switch (c.kind) {
            case VisibleCharacter::kAsItIs: out.append(text.data(), c.length); break;
            case VisibleCharacter::kEscaped: AppendCharacterEscape(out, c.codePoint); break;
            case VisibleCharacter::kNotUtf8:
                for (std::size_t i = 0; i < c.length; ++i) AppendByteEscape(out, ByteAt(text, i));
                break;
        }
        text.remove_prefix(c.length);
    }
}

std::string VisibleText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendVisibleText(out, text);
    return out;
}

void AppendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    while (!text.empty()) {
        const std::size_t plain = RunOf(kJsonAsItself, text);
        out.append(text.data(), plain);
        text.remove_prefix(plain);
        if (text.empty()) break;
        const Utf8Character c = DecodeUtf8(text);
        if (!c.wellFormed) {
            // One replacement stands for the whole ill-formed part, not one for each byte.
            out.append(kReplacement);
        } else if (c.length == 1) {
            AppendJsonAscii(out, c.codePoint);
        } else if (ActsInsteadOfShowing(c.codePoint)) {
            AppendUnicodeEscape(out, c.codePoint, false);
        } else {
            out.append(text.data(), c.length);
        }
        text.remove_prefix(c.length);
    }
    out.push_back('"');
}

std::size_t ValidUtf8Length(std::string_view text) {
    std::size_t valid = 0;
    while (valid < text.size()) {
        const Utf8Character c = DecodeUtf8(text.substr(valid));
        if (!c.wellFormed || c.codePoint == 0) break;
        valid += c.length;
    }
    return valid;
}

std::string_view ValidUtf8(std::string_view text, std::string& storage) {
    const std::size_t valid = ValidUtf8Length(text);
    if (valid == text.size()) return text;

    storage.assign(text.data(), valid);
    for (text.remove_prefix(valid); !text.empty();) {
        const Utf8Character c = DecodeUtf8(text);
        if (c.wellFormed && c.codePoint != 0) {
            storage.append(text.data(), c.length);
        } else {
            storage.append(kReplacement);
        }
        text.remove_prefix(c.length);
    }
    return storage;
}

}  // namespace varnholt

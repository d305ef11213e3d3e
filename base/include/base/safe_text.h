// Text from the system made safe to show or to embed: one UTF-8 decoder, one
// rule of which characters are never written as they are, and the writers
// that apply them (report lines, JSON strings, text for a UTF-8 toolkit).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varnholt {

// The first character of a text read as UTF-8: a well-formed sequence and
// its code point, or the maximal ill-formed part there (at least one byte:
// an overlong form, an encoded surrogate, a cut sequence, a stray byte).
struct Utf8Character {
    std::size_t length = 0;
    char32_t codePoint = 0;  // meaningful only when wellFormed
    bool wellFormed = false;
};

// The character at the start of `text`, which must not be empty.
Utf8Character DecodeUtf8(std::string_view text);

// The characters that act on a terminal or break a line instead of
// showing: the C0 controls, DEL, the C1 controls (U+0080 to U+009F, NEL and
// CSI among them) and the line and paragraph separators U+2028 and U+2029.
constexpr bool ActsInsteadOfShowing(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Appends `text` as a report line shows it, so that it never acts on a
// terminal, never breaks the line and reads back to exactly these bytes:
// - a character that acts instead of showing is an escape: below U+0080 as
//   \x and two upper-case hexadecimal digits ("\x1B"), above as \u and four
//   ("\u2028");
// - where text is UTF-8 (everywhere but Windows), each byte that is not
//   part of well-formed UTF-8 is \xHH too ("\x9B"), so the result is
//   always valid UTF-8; on Windows, whose ANSI code page has characters of
//   its own above 0x7F, those bytes stay as they are;
// - a backslash is written \\ where the next thing written is 'x', 'u' or
//   a backslash (an escape's included), so it cannot be read as an escape;
//   anywhere else it stands for itself;
// - everything else is written as it is.
void AppendVisibleText(std::string& out, std::string_view text);

// VisibleText(text) as a new string.
std::string VisibleText(std::string_view text);

// Appends `text`, read as UTF-8, as a JSON string, quotes included. Each
// maximal ill-formed part becomes U+FFFD, so the result is valid JSON
// whatever the bytes are. Quotes and backslashes are escaped, and so is
// every character that acts instead of showing (\n, \t, ... where JSON has
// a short form, else \u and four lower-case hexadecimal digits).
void AppendJsonString(std::string& out, std::string_view text);

// How many bytes at the start of `text` are well-formed UTF-8 without NUL:
// text.size() when all of it is.
std::size_t ValidUtf8Length(std::string_view text);

// `text` as valid UTF-8 without NUL, for a toolkit that takes nothing else:
// valid text is returned as it is (pointing into `text`); otherwise every
// maximal ill-formed part and every NUL becomes U+FFFD in `storage`, which
// is returned.
std::string_view ValidUtf8(std::string_view text, std::string& storage);

// The hexadecimal digit of `nibble` (0 to 15), upper-case or not.
constexpr char HexDigit(unsigned nibble, bool upperCase) {
    return "0123456789abcdef0123456789ABCDEF"[(upperCase ? 16 : 0) + (nibble & 0xF)];
}

// The value of the hexadecimal digit `c` (either case), or -1 for any other
// character.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace varnholt

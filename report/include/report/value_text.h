// How the report writes the values of record fields as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace varnholt {

// The characters of a fixed-size text array before its first NUL, never
// reading past the array's end.
template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
    const void* nul = std::memchr(field, '\0', N);
    return std::string_view(field, nul ? static_cast<const char*>(nul) - field : N);
}

// Appends a 32-bit field taken as a signed integer, in decimal.
void AppendDecimalText(std::string& out, std::uint32_t field);

// Appends bytes 0 to 5 of a hardware address as "00:1A:2B:3C:4D:5E".
void AppendHardwareAddressText(std::string& out, const std::uint8_t (&address)[8]);

// `text` as a report line shows it: every character that would act on a
// terminal or break the line instead of showing is written as a visible
// escape. C0 controls and DEL become \xHH ("\x1B"); where text is UTF-8
// (everywhere but Windows, whose ANSI code page keeps its own characters)
// also the C1 controls U+0080 to U+009F, U+2028 and U+2029 become \uHHHH.
// A backslash is written \\ only where it would otherwise read as the start
// of an escape: before 'x', 'u' or another backslash (one that starts an
// escape too). Everything else, invalid UTF-8 included, is left as it is.
std::string VisibleText(std::string_view text);

// Appends VisibleText(text) to `out`.
void AppendVisibleText(std::string& out, std::string_view text);

// A system error text without its trailing line break and blanks.
std::string TrimmedErrorText(std::string text);

}  // namespace varnholt

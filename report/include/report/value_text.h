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

// A system error text without its trailing line break and blanks.
std::string TrimmedErrorText(std::string text);

}  // namespace varnholt

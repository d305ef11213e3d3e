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

// Appends an IPv6 address (16 bytes in network order) in RFC 5952's
// canonical text, as inet_ntop writes it: lower-case hexadecimal without
// leading zeros, the first longest run of two or more zero groups as "::",
// and the last 32 bits in dotted decimal for IPv4-mapped (::ffff:a.b.c.d)
// and IPv4-compatible (::a.b.c.d) addresses.
void AppendIpv6Text(std::string& out, const std::uint8_t (&address)[16]);

// RFC 2863's name of an operational status (IF_OPER_STATUS): "up",
// "lowerLayerDown", ...; "unknown" for a value it has no name for.
std::string_view OperStatusText(std::uint64_t status);

// The name of a duplicate address detection state (IP_DAD_STATE):
// "preferred", "deprecated", "tentative" or "duplicate"; empty for the
// invalid state and any other value, whose address is not one the adapter
// has.
std::string_view DadStateText(std::int32_t state);

// Whether `seconds` since 1970 in UTC falls in the years 0001 to 9999,
// which RFC 3339 can write.
constexpr bool IsRfc3339Time(std::int64_t seconds) {
    return seconds >= -62135596800 && seconds <= 253402300799;
}

// Appends `seconds` since 1970 (IsRfc3339Time) as an RFC 3339 time in UTC:
// "2027-01-04T09:30:00Z".
void AppendRfc3339Time(std::string& out, std::int64_t seconds);

// Appends the NUL-terminated UTF-16 text `text` as UTF-8; each unpaired
// surrogate becomes U+FFFD.
void AppendUtf16AsUtf8(std::string& out, const char16_t* text);
#ifdef _WIN32
void AppendUtf16AsUtf8(std::string& out, const wchar_t* text);  // Windows' WCHAR text
#endif

// A system error text without its trailing line break and blanks.
std::string TrimmedErrorText(std::string text);

}  // namespace varnholt

/*
 * Builds numbers and hardware addresses in stack buffers before appending them, and trims error
 * texts.
 */
#include "report/value_text.h"

#include <charconv>

#include "base/safe_text.h"

namespace varnholt {

void AppendDecimalText(std::string& out, std::uint32_t field) {
    char digits[12];  // "-2147483648"
    // The cast makes 0xFFFFFFFF "-1"; to_chars writes no NUL, hence the end pointer below.
    const auto written = std::to_chars(digits, digits + sizeof digits, static_cast<std::int32_t>(field));
    out.append(digits, written.ptr);
}

void AppendHardwareAddressText(std::string& out, const std::uint8_t (&address)[8]) {
    // Six digit pairs and five colons, without a NUL.
    char text[17];
    for (std::size_t i = 0; i < 6; ++i) {
        text[i * 3] = HexDigit(address[i] >> 4, true);
        text[i * 3 + 1] = HexDigit(address[i], true);
        if (i < 5) text[i * 3 + 2] = ':';
    }
    out.append(text, sizeof text);
}

std::string TrimmedErrorText(std::string text) {
    const auto end = text.find_last_not_of(" \t\r\n");
    // An all-blank text gives npos and is erased whole, so the fallback applies.
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text.empty() ? std::string("no description of this error") : text;
}

}  // namespace varnholt

/*
 * Writes the parts from the top byte down without leading zeros; the returned length marks the
 * end.
 */
#include "base/text.h"

namespace varnholt {

std::size_t WriteDottedIpv4(std::uint32_t hostOrder, char (&text)[15]) {
    char* out = text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned part = (hostOrder >> shift) & 0xFF;
        if (part >= 100) *out++ = static_cast<char>('0' + part / 100);
        // Tests the whole part, not the digit, so 105 keeps its middle zero.
        if (part >= 10) *out++ = static_cast<char>('0' + part / 10 % 10);
        *out++ = static_cast<char>('0' + part % 10);
        if (shift != 0) *out++ = '.';
    }
    return static_cast<std::size_t>(out - text);
}

std::string DottedIpv4(std::uint32_t hostOrder) {
    char text[15];
    return std::string(text, WriteDottedIpv4(hostOrder, text));
}

}  // namespace varnholt

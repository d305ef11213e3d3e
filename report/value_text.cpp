#include "report/value_text.h"

namespace varnholt {

std::string DecimalText(std::uint32_t field) {
    return std::to_string(static_cast<std::int32_t>(field));
}

std::string HardwareAddressText(const std::uint8_t (&address)[8]) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string text(17, ':');
    for (std::size_t i = 0; i < 6; ++i) {
        text[i * 3] = kHexDigits[address[i] >> 4];
        text[i * 3 + 1] = kHexDigits[address[i] & 0x0F];
    }
    return text;
}

std::string TrimmedErrorText(std::string text) {
    const auto end = text.find_last_not_of(" \t\r\n");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text.empty() ? std::string("no description of this error") : text;
}

}  // namespace varnholt

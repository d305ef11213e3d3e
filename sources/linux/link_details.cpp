/*
 * Turns an IPv6 address into text, through a plain array of 16 bytes handed to AppendIpv6Text.
 */
#include "sources/linux/link_details.h"

#include <algorithm>

#include "report/value_text.h"

namespace varnholt {

std::string Ipv6Text(const Ipv6Bytes& address) {
    std::uint8_t bytes[16];
    std::copy(address.begin(), address.end(), bytes);
    std::string text;
    AppendIpv6Text(text, bytes);
    return text;
}

}  // namespace varnholt

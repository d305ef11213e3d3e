// Small text helpers shared by every layer.
#pragma once

#include <cstdint>
#include <string>

namespace varnholt {

// "a.b.c.d" for an IPv4 address in host byte order (the first part in the
// top byte).
std::string DottedIpv4(std::uint32_t hostOrder);

}  // namespace varnholt

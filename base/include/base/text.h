// Small text helpers shared by every layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace varnholt {

// "a.b.c.d" for an IPv4 address in host byte order (the first part in the
// top byte).
std::string DottedIpv4(std::uint32_t hostOrder);

// The same into `text`, without a NUL; returns its length (7 to 15).
std::size_t WriteDottedIpv4(std::uint32_t hostOrder, char (&text)[15]);

}  // namespace varnholt

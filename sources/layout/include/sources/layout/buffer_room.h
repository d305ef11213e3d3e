// The answer that each IP Helper query gives about its caller's buffer
// before it writes anything there, shared by the layout of every query.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnholt::detail {

// kResultInvalidParameter without a length or for more bytes than 32 bits
// count; kResultBufferOverflow, with `needed` in `*length`, when the buffer
// is smaller; kResultInvalidParameter when it is big enough but missing;
// else kResultSuccess.
std::uint32_t CheckRoom(void* buffer, std::uint32_t* length, std::size_t needed);

}  // namespace varnholt::detail

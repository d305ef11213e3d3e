#include "sources/layout/buffer_room.h"

#include "report/adapter_source.h"

namespace varnholt::detail {

std::uint32_t CheckRoom(void* buffer, std::uint32_t* length, std::size_t needed) {
    if (length == nullptr || needed > UINT32_MAX) return kResultInvalidParameter;
    if (*length < needed) {
        *length = static_cast<std::uint32_t>(needed);
        return kResultBufferOverflow;
    }
    return buffer == nullptr ? kResultInvalidParameter : kResultSuccess;
}

}  // namespace varnholt::detail

// ConnMan's service settings (var/lib/connman/SERVICE/settings), a key
// file; the input is also taken as a service name, which names a device.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "connman.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnholt;
    const std::string_view input = fuzz::Text(data, size);
    const ConnmanSettings settings = ParseConnmanSettings(input);
    if (!settings.lastAddress.empty()) fuzz::CheckAddress(settings.lastAddress);
    fuzz::CheckAddresses(settings.dns);
    if (ConnmanServiceDeviceOf(input)) {
        fuzz::Check(input.find('_') != std::string_view::npos, "a service name has a type");
    }
    return 0;
}

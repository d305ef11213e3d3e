// What says what device is behind a link: a record of udev's database
// (run/udev/data/nIFINDEX) for its description, and a sysfs uevent file for
// whether it is wireless; the input is taken as either.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "sources/linux/device/device.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnholt;
    const std::string description = UdevHardwareDescription(fuzz::Text(data, size));
    fuzz::Check(description.find('\n') == std::string::npos, "a description is one line");
    IsWirelessUevent(fuzz::Text(data, size));
    return 0;
}

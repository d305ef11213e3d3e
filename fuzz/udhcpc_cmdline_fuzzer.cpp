// A process's command line (proc/PID/cmdline, arguments ended by NULs) as
// read for busybox udhcpc's interface, and a file name of run/ as read for
// ifupdown's udhcpc pid file.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "udhcpc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnholt;
    const std::string_view input = fuzz::Text(data, size);
    if (const auto interface = UdhcpcInterface(input)) {
        fuzz::Check(!interface->empty(), "udhcpc serves a named interface");
        fuzz::Check(interface->find('\0') == std::string::npos, "an interface name is one argument");
    }
    if (const auto interface = UdhcpcPidInterface(input)) {
        fuzz::Check(!interface->empty(), "a pid file names an interface");
    }
    return 0;
}

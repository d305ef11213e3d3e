// A message from the system bus, as read for ConnMan's answer to
// GetServices: the D-Bus header and body of either byte order, and the
// services in a body of signature a(oa{sv}).
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "connman.h"
#include "sources/linux/bus/dbus_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnholt;
    const std::string_view input = fuzz::Text(data, size);
    if (const auto length = DbusMessageLength(input)) fuzz::Check(*length >= 16, "a message has its fixed header");
    auto message = ParseDbusMessage(input);
    if (!message) return 0;
    fuzz::Check(message->body.size() <= size, "a body lies within its message");
    // Whatever the header's signature, the body is also read as services.
    message->type = DbusMessageType::kMethodReturn;
    message->signature = "a(oa{sv})";
    if (const auto services = ParseConnmanServices(*message)) {
        for (const ConnmanBusService& service : *services) fuzz::CheckAddresses(service.dns);
    }
    return 0;
}

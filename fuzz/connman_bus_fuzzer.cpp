// A message from the system bus, as read for ConnMan's answer to
// GetServices: the D-Bus header and body of either byte order, and the
// services in a body of signature a(oa{sv}).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "connman.h"
#include "sources/linux/bus/dbus_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnholt;
    const std::string_view input = fuzz::Text(data, size);
    if (const auto length = DbusMessageLength(input)) fuzz::Check(*length >= 16, "a message has its fixed header");
    std::string why;
    auto message = ParseDbusMessage(input, &why);
    // A message is refused with a reason, or taken without one.
    fuzz::Check(message.has_value() == why.empty(), "a message refused says why, one taken says nothing: " + why);
    if (!message) return 0;
    fuzz::Check(message->body.size() <= size, "a body lies within its message");
    // Whatever the header's signature, the body is also read as services.
    message->type = DbusMessageType::kMethodReturn;
    message->signature = "a(oa{sv})";
    const auto services = ParseConnmanServices(*message, &why);
    fuzz::Check(services.has_value() == why.empty(), "services refused say why, ones taken say nothing: " + why);
    if (services) {
        for (const ConnmanBusService& service : *services) {
            fuzz::CheckAddresses(service.dns);
            fuzz::Check(IsDbusText(service.state) && IsDbusText(service.interface) && IsDbusText(service.method),
                        "what the reader takes is UTF-8 without NUL");
        }
    }
    return 0;
}

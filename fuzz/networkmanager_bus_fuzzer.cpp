// A message from the system bus, as read for NetworkManager's answer to
// GetManagedObjects: its objects, their D-Bus interfaces and properties
// (signature a{oa{sa{sv}}}), of which the devices' are read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "sources/linux/bus/dbus_message.h"
#include "networkmanager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnholt;
    std::string why;
    auto message = ParseDbusMessage(fuzz::Text(data, size), &why);
    // A message is refused with a reason, or taken without one.
    fuzz::Check(message.has_value() == why.empty(), "a message refused says why, one taken says nothing: " + why);
    if (!message) return 0;
    // Whatever the header's signature, the body is read as managed objects.
    message->type = DbusMessageType::kMethodReturn;
    message->signature = "a{oa{sa{sv}}}";
    const auto interfaces = ParseNetworkManagerDhcpInterfaces(*message, &why);
    fuzz::Check(interfaces.has_value() == why.empty(), "objects refused say why, ones taken say nothing: " + why);
    if (interfaces) {
        for (const std::string& interface : *interfaces) {
            fuzz::Check(!interface.empty() && interface.size() <= message->body.size(),
                        "an interface is named within the body");
            fuzz::Check(IsDbusText(interface), "an interface name is UTF-8 without NUL");
        }
    }
    return 0;
}

// A message from the system bus, as read for NetworkManager's answer to
// GetManagedObjects: its objects, their D-Bus interfaces and properties
// (signature a{oa{sa{sv}}}), of which the devices' are read.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "sources/linux/bus/dbus_message.h"
#include "networkmanager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnholt;
    auto message = ParseDbusMessage(fuzz::Text(data, size));
    if (!message) return 0;
    // Whatever the header's signature, the body is read as managed objects.
    message->type = DbusMessageType::kMethodReturn;
    message->signature = "a{oa{sa{sv}}}";
    if (const auto interfaces = ParseNetworkManagerDhcpInterfaces(*message)) {
        for (const std::string& interface : *interfaces) {
            fuzz::Check(!interface.empty() && interface.size() <= message->body.size(),
                        "an interface is named within the body");
        }
    }
    return 0;
}

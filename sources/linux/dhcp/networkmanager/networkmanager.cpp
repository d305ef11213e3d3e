#include "networkmanager.h"

#include "sources/linux/bus/system_bus.h"

namespace varnholt {
namespace {

constexpr std::string_view kDeviceInterface = "org.freedesktop.NetworkManager.Device";

struct DeviceProperties {
    std::string interface;
    bool dhcp4 = false;
};

// Reads one D-Bus interface's properties, a{sv}: of a device's, its name
// and whether it has a DHCPv4 configuration object; of any other, nothing.
DeviceProperties ReadProperties(DbusReader& reader, bool device) {
    DeviceProperties properties;
    ReadPropertyMap(reader, [&](std::string_view key, std::string_view signature) {
        if (device && key == "Interface" && signature == "s") {
            properties.interface.assign(reader.String());
        } else if (device && key == "Dhcp4Config" && signature == "o") {
            properties.dhcp4 = reader.String() != "/";
        } else {
            reader.Skip(signature);
        }
    });
    return properties;
}

}  // namespace

std::optional<std::vector<std::string>> ParseNetworkManagerDhcpInterfaces(const DbusMessage& reply) {
    if (reply.type != DbusMessageType::kMethodReturn || reply.signature != "a{oa{sa{sv}}}") return std::nullopt;
    DbusReader reader(reply.body, reply.bigEndian);
    std::vector<std::string> interfaces;
    const std::size_t objectsEnd = reader.ArrayEnd(8);
    while (!reader.Failed() && reader.Offset() < objectsEnd) {
        reader.Align(8);
        reader.String();  // the object's path
        const std::size_t interfacesEnd = reader.ArrayEnd(8);
        while (!reader.Failed() && reader.Offset() < interfacesEnd) {
            reader.Align(8);
            const bool device = reader.String() == kDeviceInterface;
            DeviceProperties properties = ReadProperties(reader, device);
            if (properties.dhcp4 && !properties.interface.empty()) {
                interfaces.push_back(std::move(properties.interface));
            }
        }
    }
    if (reader.Failed()) return std::nullopt;
    return interfaces;
}

std::optional<std::vector<std::string>> AskNetworkManagerDhcpInterfaces(const RootFiles& files, int timeoutMs) {
    std::optional<std::vector<std::string>> interfaces;
    const DbusQuestion question{"org.freedesktop.NetworkManager", "/org/freedesktop",
                                "org.freedesktop.DBus.ObjectManager", "GetManagedObjects"};
    AskSystemBus(files, timeoutMs, question,
                 [&](const DbusMessage& reply) { interfaces = ParseNetworkManagerDhcpInterfaces(reply); });
    return interfaces;
}

}  // namespace varnholt

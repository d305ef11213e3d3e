/*
 * Asks ConnMan for its services over the system bus and turns the reply into plain structs.
 * AskConnmanServices sends the question and hands the reply to ParseConnmanServices, which checks
 * its shape and has ReadService fill one struct per service. A single DbusReader moves through the
 * body, so each value must be consumed in order, wanted or not.
 */
#include "connman_bus.h"

#include "sources/linux/bus/system_bus.h"

namespace varnholt {
namespace {

// Reads a{sv} of string values: calls `found(key, value)` for each; other
// values are skipped.
template <typename Found>
void ReadStringDictionary(DbusReader& reader, Found found) {
    ReadPropertyMap(reader, [&](std::string_view key, std::string_view signature) {
        if (signature == "s") {
            found(key, reader.String());
        } else {
            // Moves the reader to the next key; leaving the value unread would put every later
            // read out of step.
            reader.Skip(signature);
        }
    });
}

// Reads one service's properties, a{sv}.
ConnmanBusService ReadService(DbusReader& reader) {
    ConnmanBusService service;
    ReadPropertyMap(reader, [&](std::string_view key, std::string_view signature) {
        if (key == "State" && signature == "s") {
            service.state.assign(reader.String());
        } else if (key == "Nameservers" && signature == "as") {
            const std::size_t servers = reader.ArrayEnd(4);
            // A failed read may not advance the offset, so the failure is tested as well as the
            // end; otherwise the loop might not stop.
            while (!reader.Failed() && reader.Offset() < servers) {
                // An entry that Ipv4Text does not accept is left out, while the others keep their
                // order.
                if (auto address = Ipv4Text(reader.String())) service.dns.push_back(std::move(*address));
            }
        } else if (key == "Ethernet" && signature == "a{sv}") {
            ReadStringDictionary(reader, [&](std::string_view name, std::string_view value) {
                if (name == "Interface") service.interface.assign(value);
            });
        } else if (key == "IPv4.Configuration" && signature == "a{sv}") {
            ReadStringDictionary(reader, [&](std::string_view name, std::string_view value) {
                if (name == "Method") service.method.assign(value);
            });
        } else {
            reader.Skip(signature);
        }
    });
    return service;
}

}  // namespace

std::optional<std::vector<ConnmanBusService>> ParseConnmanServices(const DbusMessage& reply) {
    // The signature fixes the layout that the reads below take for granted.
    if (reply.type != DbusMessageType::kMethodReturn || reply.signature != "a(oa{sv})") return std::nullopt;
    DbusReader reader(reply.body, reply.bigEndian);
    std::vector<ConnmanBusService> services;
    // 8 is the D-Bus alignment of a struct, here (oa{sv}).
    const std::size_t end = reader.ArrayEnd(8);
    while (!reader.Failed() && reader.Offset() < end) {
        reader.Align(8);
        // An object path is laid out like a string, so String() reads past it; its value is not
        // needed.
        reader.String();  // the service's object path
        services.push_back(ReadService(reader));
    }
    // One malformed service voids the whole reply, including those already read.
    if (reader.Failed()) return std::nullopt;
    return services;
}

bool ConnmanServiceActive(std::string_view state) {
    return state == "association" || state == "configuration" || state == "ready" || state == "online";
}

std::optional<std::vector<ConnmanBusService>> AskConnmanServices(const RootFiles& files, int timeoutMs) {
    // Remains empty unless the callback runs and the reply parses.
    std::optional<std::vector<ConnmanBusService>> services;
    const DbusQuestion question{"net.connman", "/", "net.connman.Manager", "GetServices"};
    AskSystemBus(files, timeoutMs, question, [&](const DbusMessage& reply) { services = ParseConnmanServices(reply); });
    return services;
}

}  // namespace varnholt

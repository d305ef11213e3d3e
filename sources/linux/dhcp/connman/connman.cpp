/*
 * Turns ConnMan's two accounts of its services into lease candidates. ReadConnmanServices tries
 * the bus first: the GetServices reply is checked, walked property by property, and its active
 * DHCP services mark links by interface name. Without an answer there, the entries of
 * var/lib/connman are read: an entry's name gives the MAC address that leads to the links, its
 * settings file the method, last address and name servers. Both ways fill the same
 * LeaseCandidates, and neither marks or offers anything unless ConnmanRuns says yes.
 */
#include "connman.h"

#include <algorithm>

#include "base/safe_text.h"
#include "sources/linux/bus/system_bus.h"

namespace varnholt {
namespace {

// The IPv4 entries of a key file list ("a;b;", ';' between entries).
std::vector<std::string> Ipv4Entries(std::string_view list) {
    std::vector<std::string> addresses;
    while (!list.empty()) {
        const std::size_t end = list.find(';');
        if (auto address = Ipv4Text(Trimmed(list.substr(0, end)))) addresses.push_back(std::move(*address));
        // The last entry may lack its ';'. Without this break, npos + 1 would wrap to 0, nothing
        // would be removed and the loop would never end. With "a;b;" the list is empty after the
        // second round instead.
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return addresses;
}

// Reads a{sv} of string values: calls `found(key, value)` for each; other
// values are skipped.
template <typename Found>
void ReadStringDictionary(DbusReader& reader, Found found) {
    ReadPropertyMap(reader, [&](std::string_view key, std::string_view signature) {
        if (signature == "s") {
            found(key, reader.String());
        } else {
            // An unwanted value still has to be read past, or the next key would be read from the
            // middle of it.
            reader.Skip(signature);
        }
    });
}

// Reads one service's properties, a{sv}.
ConnmanBusService ReadService(DbusReader& reader) {
    ConnmanBusService service;
    ReadPropertyMap(reader, [&](std::string_view key, std::string_view signature) {
        // Key and signature must both fit: a known key with a value of another type goes to Skip
        // below and leaves its field empty, rather than being read as the wrong type.
        if (key == "State" && signature == "s") {
            service.state.assign(reader.String());
        } else if (key == "Nameservers" && signature == "as") {
            // D-Bus aligns the elements of an array by their type: 4 bytes for strings, which
            // begin with a 32-bit length.
            const std::size_t servers = reader.ArrayEnd(4);
            while (reader.More(servers)) {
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

std::optional<std::vector<ConnmanBusService>> ParseConnmanServices(const DbusMessage& reply, std::string* why) {
    // The reads below follow this one signature without looking at types again, so any other
    // message has to be turned away first.
    if (reply.type != DbusMessageType::kMethodReturn || reply.signature != "a(oa{sv})") {
        if (why != nullptr) *why = "not a reply of signature a(oa{sv})";
        return std::nullopt;
    }
    DbusReader reader(reply.body, reply.bigEndian);
    std::vector<ConnmanBusService> services;
    // Elements are structs, which D-Bus aligns to 8 bytes; the Align(8) in the loop skips the
    // padding between one service and the next.
    const std::size_t end = reader.ArrayEnd(8);
    while (reader.More(end)) {
        reader.Align(8);
        reader.ObjectPath();  // the service's
        services.push_back(ReadService(reader));
    }
    reader.Finish();
    // Asked once the whole body has been walked: a fault anywhere drops the services read before
    // it too, so a caller never gets a partial list.
    if (reader.Failed()) {
        if (why != nullptr) *why = reader.Failure();
        return std::nullopt;
    }
    return services;
}

bool ConnmanServiceActive(std::string_view state) {
    // The match is exact. A link still associating or being configured counts as in use, though it
    // may have no address yet; the empty state of a service that told none does not.
    return state == "association" || state == "configuration" || state == "ready" || state == "online";
}

std::optional<std::vector<ConnmanBusService>> AskConnmanServices(SystemBus& bus) {
    std::optional<std::vector<ConnmanBusService>> services;
    const DbusQuestion question{"net.connman", "/", "net.connman.Manager", "GetServices"};
    // `services` stays empty when no reply reaches the callback or when the reply cannot be
    // parsed, so callers see both alike.
    bus.Ask(question, [&](const DbusMessage& reply) { services = ParseConnmanServices(reply); });
    return services;
}

ConnmanSettings ParseConnmanSettings(std::string_view text) {
    ConnmanSettings settings;
    int group = 0;  // how many group headers have been read
    ForEachLine(text, [&](std::string_view line) {
        line = Trimmed(line);
        if (line.empty() || line.front() == '#') return;
        if (line.front() == '[') {
            ++group;
            return;
        }
        std::string_view key, value;
        // Keys ahead of the first header (group 0) and from the second header on (group 2 and up)
        // are passed over.
        if (group != 1 || !SplitAssignment(line, key, value)) return;
        if (key == "IPv4.method") {
            // A repeated key overwrites the earlier one, so a later "IPv4.method=manual" turns
            // `dhcp` off again.
            settings.dhcp = value == "dhcp";
        } else if (key == "IPv4.DHCP.LastAddress") {
            settings.lastAddress = Ipv4Text(value).value_or("");
        } else if (key == "Nameservers") {
            settings.dns = Ipv4Entries(value);
        }
    });
    return settings;
}

std::optional<ConnmanServiceDevice> ConnmanServiceDeviceOf(std::string_view serviceName) {
    const std::size_t first = serviceName.find('_');
    if (first == std::string_view::npos) return std::nullopt;
    const std::string_view type = serviceName.substr(0, first);
    const std::string_view rest = serviceName.substr(first + 1);
    // When no second '_' follows, find gives npos and substr takes the whole rest, so
    // "ethernet_02fc00000001" is read as well.
    const std::string_view hex = rest.substr(0, rest.find('_'));
    ConnmanServiceDevice device;
    // Two digits for each of the six bytes, so exactly 12 characters; this also keeps the indexing
    // below within `hex`.
    if (hex.size() != 2 * device.mac.size()) return std::nullopt;
    for (std::size_t i = 0; i < device.mac.size(); ++i) {
        const int high = HexDigitValue(hex[2 * i]), low = HexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // For "02fc00000001" and i = 1, 'f' and 'c' give 15 << 4 | 12 = 252, which is 0xfc.
        device.mac[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    device.onlyService = type == "ethernet" || type == "gadget";
    return device;
}

namespace {

// Marks the links of ConnMan's active DHCP services; false when the bus
// cannot be asked.
bool AskConnmanBus(SystemBus& bus, LeaseCandidates& candidates) {
    const auto services = AskConnmanServices(bus);
    if (!services) return false;
    candidates.From([] { return std::string("ConnMan's bus (an active service whose IPv4 method is dhcp)"); });
    for (const ConnmanBusService& service : *services) {
        // Both are needed: an idle service may be set to dhcp without its link using it, and an
        // active one may have a manual address.
        if (service.method != "dhcp" || !ConnmanServiceActive(service.state)) continue;
        if (auto index = candidates.IndexOf(service.interface)) {
            candidates.RunsDhcp(*index, DhcpClient::kConnman, service.dns);
        }
    }
    // True even when no service marked a link: the bus has answered, so the settings files are not
    // read for a second opinion.
    return true;
}

}  // namespace

namespace {

// The links whose MAC address is `mac`.
std::vector<std::uint32_t> LinksWithMac(const std::vector<KernelLink>& links, const std::array<std::uint8_t, 6>& mac) {
    std::vector<std::uint32_t> indexes;
    for (const KernelLink& link : links) {
        // The length is compared first, so a longer hardware address, such as the 20 bytes of
        // IPoIB, does not match by its first six bytes alone.
        if (link.addressLength == mac.size() && std::equal(mac.begin(), mac.end(), link.address.begin())) {
            indexes.push_back(link.index);
        }
    }
    return indexes;
}

// What the services' settings files tell, for root, where the bus is not asked.
void ReadConnmanSettingsFiles(const RootFiles& files, const std::vector<KernelLink>& links,
                              LeaseCandidates& candidates, DhcpClientProcesses& processes) {
    for (const std::string& entry : files.List("var/lib/connman")) {
        const auto device = ConnmanServiceDeviceOf(entry);
        // Entries whose names hold no MAC address, such as a plain "settings", are no service
        // folders.
        if (!device) continue;
        const std::vector<std::uint32_t> indexes = LinksWithMac(links, device->mac);
        // Checked before the read, so that services of devices not present now cost no file access
        // and leave no note.
        if (indexes.empty()) continue;
        const std::string path = "var/lib/connman/" + entry + "/settings";
        const auto text = files.Read(path);
        if (!text) {
            // An unreadable file is noted on each link it could concern, so that the missing lease
            // has an explanation.
            for (std::uint32_t index : indexes) {
                candidates.Note(index, [&] { return "ConnMan settings in " + files.Path(path) + ": cannot be read as this user"; });
            }
            continue;
        }
        candidates.From([&] { return "ConnMan settings in " + files.Path(path); });
        const ConnmanSettings settings = ParseConnmanSettings(*text);
        // Settings stay behind when ConnMan stops; they tell of nothing then.
        if (!settings.dhcp || !processes.ConnmanRuns()) continue;
        // ConnMan runs on every link of the device; its last address, whose
        // end it does not keep, counts while it runs there.
        for (std::uint32_t index : indexes) candidates.ClientRuns(index, DhcpClient::kConnman);
        if (!settings.lastAddress.empty()) {
            const std::int64_t written = WrittenAt(files, path);
            LeaseInfo lease;
            lease.found = true;
            lease.address = settings.lastAddress;
            lease.dns = settings.dns;
            lease.keepsNoEnd = true;
            for (std::uint32_t index : indexes) candidates.Offer(index, DhcpClient::kConnman, lease, written);
        }
        // A wifi service is one of several its device may have, so its settings do not show that
        // it is the one in use. With two links of one MAC address, as a bridge and its port can
        // have, the name does not tell which of them is meant.
        if (device->onlyService && indexes.size() == 1) candidates.RunsDhcp(indexes.front(), DhcpClient::kConnman);
    }
}

}  // namespace

void ReadConnmanServices(const RootFiles& files, const std::vector<KernelLink>& links, LeaseCandidates& candidates,
                         DhcpClientProcesses& processes, SystemBus& bus, bool linkInQuestion) {
    // The order matters: with no link in question neither ConnmanRuns nor the service list is
    // asked for here, and the files are read whenever any of the three conditions fails.
    if (linkInQuestion && processes.ConnmanRuns() && AskConnmanBus(bus, candidates)) return;
    ReadConnmanSettingsFiles(files, links, candidates, processes);
}

}  // namespace varnholt

/*
 * Gathers what NetworkManager knows of DHCP on the present links, from its files first and then,
 * for links they leave open, from its bus. ReadNetworkManagerFiles reads device states, then
 * profiles, then lease files, and returns a NetworkManagerDevices that says which links are
 * managed, which connection is active on them and which of them a profile has settled. The caller
 * passes that object to AskNetworkManagerDhcpLinks once other sources have been heard, and devices
 * are asked for over the bus only if a managed link is still open. The parsers take text or a
 * D-Bus message and touch neither files nor bus.
 */
#include "networkmanager.h"

#include <algorithm>

#include "dhclient.h"
#include "networkd.h"
#include "sources/linux/bus/system_bus.h"
#include "sources/linux/system/processes.h"

namespace varnholt {
namespace {

// Whether NetworkManager runs: root owns its bus name, or its pid file is
// root's and names a live NetworkManager of root's. Its device states and
// the profiles they name stay behind when it stops, and then tell nothing.
bool NetworkManagerRuns(const RootFiles& files, SystemBus& bus) {
    return PidFileNamesLiveProcess(files, "run/NetworkManager/NetworkManager.pid", {"NetworkManager"}) ||
           bus.OwnedBy("org.freedesktop.NetworkManager", {0});
}

// NetworkManager's device states: each may name its DHCPv4 lease and the
// connection active on the device. Read only while NetworkManager runs,
// which is asked only where a present link has a device state.
NetworkManagerDevices OfferNetworkManagerDevices(const RootFiles& files, LeaseCandidates& candidates,
                                                 const std::function<bool(std::uint32_t)>& isLink, SystemBus& bus) {
    const std::string folder = "run/NetworkManager/devices";
    std::vector<std::pair<std::uint32_t, std::string>> states;
    files.ReadIndexedFiles(folder, isLink,
                           [&](std::uint32_t index, const std::string& text) { states.emplace_back(index, text); });
    NetworkManagerDevices devices;
    if (states.empty()) return devices;
    if (!NetworkManagerRuns(files, bus)) {
        for (const auto& state : states) {
            // Taken out by name because a lambda cannot capture a structured binding before C++20.
            const std::uint32_t index = state.first;
            candidates.Note(index, [&] {
                return "NetworkManager's device state " + files.Path(folder + '/' + std::to_string(index)) +
                       ": not counted: NetworkManager does not run";
            });
        }
        // devices is still empty here, which also keeps the profiles and the later bus question
        // out: both start from its lists.
        return devices;
    }
    for (const auto& [index, text] : states) {
        const std::string path = folder + '/' + std::to_string(index);
        candidates.From([&] { return "NetworkManager's device state " + files.Path(path); });
        candidates.Offer(index, DhcpClient::kNetworkManager, ParseNetworkManagerDeviceState(text), WrittenAt(files, path));
        NetworkManagerDevice device = ParseNetworkManagerDevice(text);
        // An empty id is left out, so each entry of connections can be matched to a profile.
        // managed is filled on its own: a device may be managed with no active connection.
        if (!device.connection.empty()) devices.connections.emplace_back(index, std::move(device.connection));
        if (device.managed) devices.managed.push_back(index);
    }
    return devices;
}

// NetworkManager's lease files, one per connection and interface; files of
// old connections stay behind.
void OfferNetworkManagerLeases(const RootFiles& files, LeaseCandidates& candidates) {
    for (const std::string& entry : files.List("var/lib/NetworkManager")) {
        const LeaseFileName name = NetworkManagerLeaseFile(entry);
        const auto index = name.format == LeaseFormat::kNone ? std::nullopt : candidates.IndexOf(name.interface);
        if (!index) continue;
        const std::string path = "var/lib/NetworkManager/" + entry;
        const std::int64_t written = WrittenAt(files, path);
        candidates.From([&] { return "NetworkManager lease in " + files.Path(path); });
        if (name.format == LeaseFormat::kNetworkd) {
            // Its internal client's, which keeps the address alone.
            if (auto text = files.Read(path)) {
                LeaseInfo lease = ParseNetworkdLease(*text, written);
                lease.keepsNoEnd = !lease.EndsAt();
                candidates.Offer(*index, DhcpClient::kNetworkManager, std::move(lease), written);
            }
        } else if (auto text = ReadDhclientDatabase(files, path)) {
            // The file is this interface's alone: every block is its lease,
            // held by the dhclient that NetworkManager runs.
            for (auto& [interface, lease] : ParseDhclientLeases(*text)) {
                // The link comes from the file name; the interface named inside each block is not
                // looked at.
                candidates.Offer(*index, DhcpClient::kDhclient, std::move(lease), written);
            }
        }
    }
}

// Marks the links whose active connection (by index, from the device
// states) has the IPv4 method "auto", and keeps what that profile says of
// name servers. The profiles are readable by root only.
void ReadNetworkManagerProfiles(const RootFiles& files, LeaseCandidates& candidates,
                                NetworkManagerDevices& devices) {
    if (devices.connections.empty()) return;
    bool unreadable = false;
    // Profiles in memory (run), made by the administrator (etc) and shipped
    // with the system (usr/lib).
    for (const std::string_view folder :
         {"run/NetworkManager/system-connections", "etc/NetworkManager/system-connections",
          "usr/lib/NetworkManager/system-connections"}) {
        for (const std::string& entry : files.List(folder)) {
            const auto text = files.Read(std::string(folder) + '/' + entry);
            if (!text) {
                // Remembered only when evidence is wanted, as its sole use is the note below.
                unreadable = unreadable || candidates.Explaining();
                continue;
            }
            const NetworkManagerProfile profile = ParseNetworkManagerProfile(*text);
            if (profile.uuid.empty()) continue;
            candidates.From([&] {
                return "NetworkManager's profile " + files.Path(std::string(folder) + '/' + entry) +
                       " (the device's active connection, IPv4 method auto)";
            });
            for (const auto& [index, uuid] : devices.connections) {
                if (uuid != profile.uuid) continue;
                // Settled whatever the method is: a profile that does not say auto is also an
                // answer, and the bus need not be asked about this link.
                devices.settled.push_back(index);
                if (profile.ipv4Auto) candidates.RunsDhcp(index, DhcpClient::kNetworkManager);
                // emplace keeps the first entry, so if two folders hold the same uuid, the name
                // servers come from run before etc and from etc before usr/lib.
                devices.dns.emplace(index, profile.dns);
            }
        }
    }
    if (!unreadable) return;
    for (const auto& [index, uuid] : devices.connections) {
        candidates.Note(index, [] {
            return std::string("NetworkManager's profiles: some cannot be read as this user, so they do not tell "
                               "whether the active connection uses DHCP");
        });
    }
}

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
        // Each branch must take exactly one value from the reader, whichever key it is, or the
        // next key would be read from the wrong place. The signature is checked first, so a value
        // of another type falls through to Skip.
        if (device && key == "Interface" && signature == "s") {
            properties.interface.assign(reader.String());
        } else if (device && key == "Dhcp4Config" && signature == "o") {
            // D-Bus has no null object path; "/" stands for no DHCPv4 configuration.
            properties.dhcp4 = reader.ObjectPath() != "/";
        } else {
            reader.Skip(signature);
        }
    });
    return properties;
}

}  // namespace

LeaseInfo ParseNetworkManagerDeviceState(std::string_view text) {
    LeaseInfo lease;
    bool readable = true;
    std::optional<std::int64_t> leaseTime;
    ForEachLine(text, [&](std::string_view line) {
        std::string_view key, value;
        if (line.empty() || line.front() == '#' || line.front() == '[' ||
            !SplitAssignment(line, key, value)) {
            return;
        }
        // Keys may carry a prefix ("dhcp4.dhcp_server_identifier").
        const std::size_t dot = key.rfind('.');
        // Cuts at the last dot: "dhcp4.ip_address" and "ip_address" are the same key here.
        if (dot != std::string_view::npos) key.remove_prefix(dot + 1);
        if (key == "ip_address") {
            if (auto address = Ipv4Text(value)) lease.address = *address;
            lease.found = true;
        } else if (key == "expiry") {
            const auto expires = DecimalText<std::int64_t>(value);
            // An expiry that is present but unreadable voids the lease in the end, since it might
            // be over already. A missing one does not.
            readable = readable && expires.has_value();
            lease.expires = expires.value_or(0);
            lease.found = true;
        } else if (key == "dhcp_lease_time") {
            // This one may fail to parse without voiding the lease: only its start stays unknown.
            leaseTime = DecimalText<std::int64_t>(value);
        } else if (key == "dhcp_server_identifier") {
            if (auto address = Ipv4Text(value)) {
                lease.server = *address;
                lease.found = true;
            }
        } else if (key == "domain_name_servers") {
            lease.dns = Ipv4List(value);
            lease.found = true;
        } else if (key == "domain_name") {
            lease.domain = LeaseDomainName(value);
        }
    });
    if (!readable) return LeaseInfo{};
    // It was obtained its lease time before it ends.
    if (lease.EndsAt() && leaseTime && *leaseTime >= 0 && *leaseTime <= lease.expires) {
        // Worked out after the loop because the two keys may come in either order. An expiry of
        // 1700003600 and a lease time of 3600 give 1700000000; the bounds above keep the result
        // from going below 0.
        lease.obtained = lease.expires - *leaseTime;
    }
    return lease;
}

NetworkManagerDevice ParseNetworkManagerDevice(std::string_view deviceState) {
    NetworkManagerDevice device;
    ForEachAssignment(deviceState, [&](std::string_view section, std::string_view key, std::string_view value) {
        if (section != "[device]") return;
        if (key == "connection-uuid") device.connection.assign(value);
        if (key == "managed") device.managed = value == "true";
    });
    return device;
}

LeaseFileName NetworkManagerLeaseFile(std::string_view fileName) {
    LeaseFileName result;
    // Kept apart from result.format until a name is found, so that a format other than kNone
    // always comes with an interface.
    LeaseFormat format = LeaseFormat::kNone;
    for (const auto& [prefix, kind] : {std::pair{std::string_view("internal-"), LeaseFormat::kNetworkd},
                                      std::pair{std::string_view("dhclient-"), LeaseFormat::kDhclient}}) {
        if (const auto name = NameBetween(fileName, prefix, ".lease")) {
            format = kind;
            // From "internal-UUID-eth0.lease" this leaves "UUID-eth0".
            fileName = *name;
            break;
        }
    }
    if (format == LeaseFormat::kNone) return result;
    // "<uuid>-<if>": a connection UUID is 36 characters with dashes at fixed
    // places; interface names may contain dashes themselves.
    constexpr std::size_t kUuidLength = 36;
    // The length test comes first: it keeps the fixed positions inside the text and asks for at
    // least one character after the 37 of uuid and dash. A name that fails, such as "br-lan", is
    // taken whole as the interface.
    if (fileName.size() > kUuidLength + 1 && fileName[8] == '-' && fileName[13] == '-' &&
        fileName[18] == '-' && fileName[23] == '-' && fileName[kUuidLength] == '-') {
        fileName.remove_prefix(kUuidLength + 1);
    }
    if (fileName.empty()) return result;
    result.format = format;
    result.interface.assign(fileName);
    return result;
}

NetworkManagerProfile ParseNetworkManagerProfile(std::string_view keyfile) {
    NetworkManagerProfile profile;
    ForEachAssignment(keyfile, [&](std::string_view section, std::string_view key, std::string_view value) {
        if (section == "[connection]" && key == "uuid") profile.uuid.assign(value);
        if (section != "[ipv4]") return;
        if (key == "method") profile.ipv4Auto = value == "auto";
        // The key is the opposite of the field, hence the negation. Any other word, "false" or a
        // misspelt one, means the lease's servers are used.
        if (key == "ignore-auto-dns") profile.dns.takesLeaseDns = !(value == "true" || value == "yes" || value == "1");
        if (key == "dns") {
            std::string list(value);
            // Ipv4List is given blanks for the keyfile's semicolons: "a;b;" becomes "a b ".
            std::replace(list.begin(), list.end(), ';', ' ');
            profile.dns.servers = Ipv4List(list);
        }
    });
    return profile;
}

std::optional<std::vector<std::string>> ParseNetworkManagerDhcpInterfaces(const DbusMessage& reply,
                                                                          std::string* why) {
    if (reply.type != DbusMessageType::kMethodReturn || reply.signature != "a{oa{sa{sv}}}") {
        if (why != nullptr) *why = "not a reply of signature a{oa{sa{sv}}}";
        return std::nullopt;
    }
    DbusReader reader(reply.body, reply.bigEndian);
    std::vector<std::string> interfaces;
    // 8 is the alignment of a dict entry, the element of this array and of the one inside it.
    const std::size_t objectsEnd = reader.ArrayEnd(8);
    while (reader.More(objectsEnd)) {
        // The entry before may end off an 8-byte boundary, so the reader is moved up to the next
        // one before each entry.
        reader.Align(8);
        // The path is not used, but it must be read to reach the interfaces behind it.
        reader.ObjectPath();  // the object's
        const std::size_t interfacesEnd = reader.ArrayEnd(8);
        while (reader.More(interfacesEnd)) {
            reader.Align(8);
            const bool device = reader.String() == kDeviceInterface;
            DeviceProperties properties = ReadProperties(reader, device);
            if (properties.dhcp4 && !properties.interface.empty()) {
                interfaces.push_back(std::move(properties.interface));
            }
        }
    }
    reader.Finish();
    // Checked only after the walk: names gathered from a broken reply are dropped with it, not
    // returned in part.
    if (reader.Failed()) {
        if (why != nullptr) *why = reader.Failure();
        return std::nullopt;
    }
    return interfaces;
}

std::optional<std::vector<std::string>> AskNetworkManagerDhcpInterfaces(SystemBus& bus) {
    // Stays empty when no reply comes or it cannot be parsed. A list with no names is another
    // matter: NetworkManager answered, and no named device has DHCPv4.
    std::optional<std::vector<std::string>> interfaces;
    const DbusQuestion question{"org.freedesktop.NetworkManager", "/org/freedesktop",
                                "org.freedesktop.DBus.ObjectManager", "GetManagedObjects"};
    bus.Ask(question, [&](const DbusMessage& reply) { interfaces = ParseNetworkManagerDhcpInterfaces(reply); });
    return interfaces;
}

NetworkManagerDevices ReadNetworkManagerFiles(const RootFiles& files, LeaseCandidates& candidates,
                                              const std::function<bool(std::uint32_t)>& isLink, SystemBus& bus) {
    NetworkManagerDevices devices = OfferNetworkManagerDevices(files, candidates, isLink, bus);
    // Needs the connections from the device states, so it cannot run before them; the matches add
    // settled and dns to the same object.
    ReadNetworkManagerProfiles(files, candidates, devices);
    OfferNetworkManagerLeases(files, candidates);
    return devices;
}

void AskNetworkManagerDhcpLinks(SystemBus& bus, LeaseCandidates& candidates, const NetworkManagerDevices& devices) {
    const std::vector<std::uint32_t>& managed = devices.managed;
    const auto settled = [&](std::uint32_t index) {
        return std::find(devices.settled.begin(), devices.settled.end(), index) != devices.settled.end();
    };
    // With no managed device this is false, so the bus is left alone when NetworkManager does not
    // run or has no state for a present link.
    const bool inQuestion = std::any_of(managed.begin(), managed.end(), [&](std::uint32_t index) {
        return !candidates.For(index).enabled && !settled(index);
    });
    if (!inQuestion) {
        for (const std::uint32_t index : managed) {
            candidates.Note(index, [] {
                return std::string("NetworkManager's bus: not asked, as every device NetworkManager manages is "
                                   "known to use DHCP or its profile tells");
            });
        }
        return;
    }
    const auto interfaces = AskNetworkManagerDhcpInterfaces(bus);
    if (!interfaces) {
        for (const std::uint32_t index : managed) {
            candidates.Note(index, [] { return std::string("NetworkManager's bus: asked, no answer"); });
        }
        return;
    }
    candidates.From([] { return std::string("NetworkManager's bus (the device's Dhcp4Config names an object)"); });
    for (const std::string& interface : *interfaces) {
        const auto index = candidates.IndexOf(interface);
        // The reply covers the devices of the whole system, so names with no known link or not
        // listed as managed by a device state are skipped.
        if (index && std::find(managed.begin(), managed.end(), *index) != managed.end()) {
            candidates.RunsDhcp(*index, DhcpClient::kNetworkManager);
        }
    }
}

}  // namespace varnholt

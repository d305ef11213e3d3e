#include "sources/linux/dhcp/lease_index.h"

#include "connman.h"
#include "sources/linux/dhcp/client_processes.h"
#include "networkd.h"
#include "dhcpcd.h"
#include "udhcpc.h"

namespace varnholt {
namespace {

// When the file at `path` was written; 0 when that cannot be told, which
// ranks its lease below any other.
std::int64_t WrittenAt(const RootFiles& files, const std::string& path) {
    return files.ModifiedSeconds(path).value_or(0);
}

// systemd-networkd: one lease file per interface index.
void OfferNetworkdLeases(const RootFiles& files, LeaseCandidates& candidates,
                         const std::function<bool(std::uint32_t)>& isLink) {
    const std::string folder = "run/systemd/netif/leases";
    files.ReadIndexedFiles(folder, isLink, [&](std::uint32_t index, const std::string& text) {
        candidates.Offer(index, ParseNetworkdLease(text), WrittenAt(files, folder + '/' + std::to_string(index)));
    });
}

// NetworkManager's device states: each may name its DHCPv4 lease and the
// connection active on the device.
struct NetworkManagerDevices {
    std::vector<std::pair<std::uint32_t, std::string>> connections;  // by index
    std::vector<std::uint32_t> managed;
};
NetworkManagerDevices OfferNetworkManagerDevices(const RootFiles& files, LeaseCandidates& candidates,
                                                 const std::function<bool(std::uint32_t)>& isLink) {
    const std::string folder = "run/NetworkManager/devices";
    NetworkManagerDevices devices;
    files.ReadIndexedFiles(folder, isLink, [&](std::uint32_t index, const std::string& text) {
        const std::int64_t written = WrittenAt(files, folder + '/' + std::to_string(index));
        candidates.Offer(index, ParseNetworkManagerDeviceState(text), written);
        NetworkManagerDevice device = ParseNetworkManagerDevice(text);
        if (!device.connection.empty()) devices.connections.emplace_back(index, std::move(device.connection));
        if (device.managed) devices.managed.push_back(index);
    });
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
        if (name.format == LeaseFormat::kNetworkd) {
            if (auto text = files.Read(path)) candidates.Offer(*index, ParseNetworkdLease(*text), written);
        } else if (auto text = ReadDhclientDatabase(files, path)) {
            // The file is this interface's alone: every block is its lease.
            for (auto& [interface, lease] : ParseDhclientLeases(*text)) candidates.Offer(*index, std::move(lease), written);
        }
    }
}

// A stand-alone dhclient: every *.leases database, blocks by interface name.
void OfferDhclientLeases(const RootFiles& files, LeaseCandidates& candidates) {
    for (const std::string& entry : files.List("var/lib/dhcp")) {
        if (!NameBetween(entry, "", ".leases")) continue;
        const std::string path = "var/lib/dhcp/" + entry;
        auto text = ReadDhclientDatabase(files, path);
        if (!text) continue;
        const std::int64_t written = WrittenAt(files, path);
        for (auto& [interface, lease] : ParseDhclientLeases(*text)) {
            if (const auto index = candidates.IndexOf(interface)) candidates.Offer(*index, std::move(lease), written);
        }
    }
}

}  // namespace

LeaseInfo ParseNetworkdLease(std::string_view text) {
    LeaseInfo lease;
    ForEachLine(text, [&](std::string_view line) {
        std::string_view key, value;
        if (line.empty() || line.front() == '#' || !SplitAssignment(line, key, value)) return;
        if (key == "ADDRESS") {
            if (auto address = Ipv4Text(value)) {
                lease.address = *address;
                lease.found = true;
            }
        } else if (key == "SERVER_ADDRESS") {
            if (auto address = Ipv4Text(value)) lease.server = *address;
        } else if (key == "DNS") {
            lease.dns = Ipv4List(value);
        }
    });
    return lease;
}

LeaseInfo ParseNetworkManagerDeviceState(std::string_view text) {
    LeaseInfo lease;
    bool readable = true;
    ForEachLine(text, [&](std::string_view line) {
        std::string_view key, value;
        if (line.empty() || line.front() == '#' || line.front() == '[' ||
            !SplitAssignment(line, key, value)) {
            return;
        }
        // Keys may carry a prefix ("dhcp4.dhcp_server_identifier").
        const std::size_t dot = key.rfind('.');
        if (dot != std::string_view::npos) key.remove_prefix(dot + 1);
        if (key == "ip_address") {
            if (auto address = Ipv4Text(value)) lease.address = *address;
            lease.found = true;
        } else if (key == "expiry") {
            const auto expires = DecimalText<std::int64_t>(value);
            readable = readable && expires.has_value();
            lease.expires = expires.value_or(0);
            lease.found = true;
        } else if (key == "dhcp_server_identifier") {
            if (auto address = Ipv4Text(value)) {
                lease.server = *address;
                lease.found = true;
            }
        } else if (key == "domain_name_servers") {
            lease.dns = Ipv4List(value);
            lease.found = true;
        }
    });
    return readable ? lease : LeaseInfo{};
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
    LeaseFormat format = LeaseFormat::kNone;
    for (const auto& [prefix, kind] : {std::pair{std::string_view("internal-"), LeaseFormat::kNetworkd},
                                      std::pair{std::string_view("dhclient-"), LeaseFormat::kDhclient}}) {
        if (const auto name = NameBetween(fileName, prefix, ".lease")) {
            format = kind;
            fileName = *name;
            break;
        }
    }
    if (format == LeaseFormat::kNone) return result;
    // "<uuid>-<if>": a connection UUID is 36 characters with dashes at fixed
    // places; interface names may contain dashes themselves.
    constexpr std::size_t kUuidLength = 36;
    if (fileName.size() > kUuidLength + 1 && fileName[8] == '-' && fileName[13] == '-' &&
        fileName[18] == '-' && fileName[23] == '-' && fileName[kUuidLength] == '-') {
        fileName.remove_prefix(kUuidLength + 1);
    }
    if (fileName.empty()) return result;
    result.format = format;
    result.interface.assign(fileName);
    return result;
}

LeaseIndex::LeaseIndex(const RootFiles& files, const std::vector<KernelLink>& links,
                       const std::vector<KernelAddress>& addresses, std::int64_t now,
                       const IndexedFilesRule& indexed) {
    LeaseCandidates candidates(links, addresses, now);
    // Files named by index are read only for present links, and only when
    // they describe this namespace's links.
    const auto isLink = [&](std::uint32_t index) { return candidates.Has(index) && indexed.Read(); };
    OfferNetworkdLeases(files, candidates, isLink);
    MarkNetworkdDhcpLinks(files, candidates, isLink);
    const NetworkManagerDevices networkManager = OfferNetworkManagerDevices(files, candidates, isLink);
    MarkNetworkManagerDhcpLinks(files, candidates, networkManager.connections);
    OfferNetworkManagerLeases(files, candidates);
    OfferDhclientLeases(files, candidates);
    MarkRunningDhclients(files, candidates);
    OfferDhcpcdLeases(files, candidates);
    MarkRunningDhcpcds(files, candidates);
    // NetworkManager's bus, asked only where a device it manages is still
    // in question.
    AskNetworkManagerDhcpLinks(files, candidates, networkManager.managed);
    // Last, the clients known by their processes, which are looked for only
    // where the files and the kernel leave a link in question.
    DhcpClientProcesses processes(files);
    const bool linkInQuestion = AnyLinkInQuestion(links, addresses, candidates);
    ReadConnmanServices(files, links, candidates, processes, linkInQuestion);
    MarkRunningUdhcpcs(files, candidates, processes, linkInQuestion);

    for (const KernelLink& link : links) {
        LinkDhcp dhcp = candidates.For(link.index);
        if (dhcp.enabled) byIndex_[link.index] = std::move(dhcp);
    }
}

LinkDhcp LeaseIndex::For(std::uint32_t index) const {
    const auto found = byIndex_.find(index);
    return found == byIndex_.end() ? LinkDhcp{} : found->second;
}

}  // namespace varnholt

#include "networkd.h"

#include <map>

#include "sources/linux/system/users.h"

namespace varnholt {
namespace {

// systemd's boolean words.
std::optional<bool> SystemdBoolean(std::string_view word) {
    for (const std::string_view yes : {"1", "yes", "y", "true", "t", "on"}) {
        if (word == yes) return true;
    }
    for (const std::string_view no : {"0", "no", "n", "false", "f", "off"}) {
        if (word == no) return false;
    }
    return std::nullopt;
}

// Splits a value at blanks, each part without the quotes around it.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (c == '"') continue;
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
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

std::vector<std::string> NetworkdNetworkFiles(std::string_view linkState) {
    std::string file;
    std::vector<std::string> dropIns;
    ForEachAssignment(linkState, [&](std::string_view, std::string_view key, std::string_view value) {
        if (key == "NETWORK_FILE") file.assign(value);
        if (key == "NETWORK_FILE_DROPINS") dropIns = Words(value);
    });
    if (file.empty() || file.front() != '/') return {};
    std::vector<std::string> files{file};
    for (std::string& dropIn : dropIns) {
        if (dropIn.front() == '/') files.push_back(std::move(dropIn));
    }
    return files;
}

std::optional<bool> NetworkdDhcpV4(std::string_view networkFile) {
    std::optional<bool> dhcp;
    ForEachAssignment(networkFile, [&](std::string_view section, std::string_view key, std::string_view value) {
        if (section != "[Network]" || key != "DHCP") return;
        if (value == "ipv4") {
            dhcp = true;
        } else if (value == "ipv6") {
            dhcp = false;
        } else if (const auto on = SystemdBoolean(value)) {
            dhcp = on;
        }
    });
    return dhcp;
}

void OfferNetworkdLeases(const RootFiles& files, LeaseCandidates& candidates,
                         const std::function<bool(std::uint32_t)>& isLink) {
    const std::string folder = "run/systemd/netif/leases";
    files.ReadIndexedFiles(folder, isLink, [&](std::uint32_t index, const std::string& text) {
        candidates.Offer(index, ParseNetworkdLease(text), WrittenAt(files, folder + '/' + std::to_string(index)));
    });
}


bool NetworkdRuns(const RootFiles& files, SystemBus& bus) {
    const auto networkUser = SystemUserId(files, "systemd-network");
    return networkUser ? bus.OwnedBy("org.freedesktop.network1", {0, *networkUser})
                       : bus.OwnedBy("org.freedesktop.network1", {0});
}

void MarkNetworkdDhcpLinks(const RootFiles& files, LeaseCandidates& candidates,
                           const std::function<bool(std::uint32_t)>& isLink, SystemBus& bus) {
    // Many links often share one .network file: each is read once.
    std::map<std::string, std::optional<bool>, std::less<>> said;
    const auto says = [&](const std::string& path) {
        auto [known, added] = said.try_emplace(path);
        if (added) {
            const auto file = files.Read(path);
            known->second = file ? NetworkdDhcpV4(*file) : std::nullopt;
        }
        return known->second;
    };
    std::vector<std::uint32_t> marked;
    files.ReadIndexedFiles("run/systemd/netif/links", isLink, [&](std::uint32_t index, const std::string& text) {
        if (candidates.For(index).enabled) return;
        std::optional<bool> dhcp;
        for (const std::string& path : NetworkdNetworkFiles(text)) {
            if (const auto on = says(path)) dhcp = on;
        }
        if (dhcp.value_or(false)) marked.push_back(index);
    });
    // The link states stay behind when networkd stops: they count only
    // while it runs, which is asked only where they would mark a link.
    if (marked.empty() || !NetworkdRuns(files, bus)) return;
    for (const std::uint32_t index : marked) candidates.RunsDhcp(index);
}

}  // namespace varnholt

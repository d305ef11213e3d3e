#include "networkd.h"

#include <algorithm>
#include <map>

#include "sources/linux/dhcp/client_processes.h"
#include "networkmanager.h"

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

NetworkManagerProfile ParseNetworkManagerProfile(std::string_view keyfile) {
    NetworkManagerProfile profile;
    ForEachAssignment(keyfile, [&](std::string_view section, std::string_view key, std::string_view value) {
        if (section == "[connection]" && key == "uuid") profile.uuid.assign(value);
        if (section == "[ipv4]" && key == "method") profile.ipv4Auto = value == "auto";
    });
    return profile;
}

std::string DhclientPidFileInterface(std::string_view fileName) {
    for (const std::string_view prefix : {"dhclient.", "dhclient-"}) {
        if (const auto interface = NameBetween(fileName, prefix, ".pid")) return std::string(*interface);
    }
    return {};
}

void MarkNetworkdDhcpLinks(const RootFiles& files, LeaseCandidates& candidates,
                           const std::function<bool(std::uint32_t)>& isLink) {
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
    files.ReadIndexedFiles("run/systemd/netif/links", isLink, [&](std::uint32_t index, const std::string& text) {
        std::optional<bool> dhcp;
        for (const std::string& path : NetworkdNetworkFiles(text)) {
            if (const auto on = says(path)) dhcp = on;
        }
        if (dhcp.value_or(false)) candidates.RunsDhcp(index);
    });
}

void MarkNetworkManagerDhcpLinks(const RootFiles& files, LeaseCandidates& candidates,
                                 const std::vector<std::pair<std::uint32_t, std::string>>& connections) {
    if (connections.empty()) return;
    // Profiles in memory (run), made by the administrator (etc) and shipped
    // with the system (usr/lib).
    for (const std::string_view folder :
         {"run/NetworkManager/system-connections", "etc/NetworkManager/system-connections",
          "usr/lib/NetworkManager/system-connections"}) {
        for (const std::string& entry : files.List(folder)) {
            const auto text = files.Read(std::string(folder) + '/' + entry);
            if (!text) continue;
            const NetworkManagerProfile profile = ParseNetworkManagerProfile(*text);
            if (!profile.ipv4Auto || profile.uuid.empty()) continue;
            for (const auto& [index, uuid] : connections) {
                if (uuid == profile.uuid) candidates.RunsDhcp(index);
            }
        }
    }
}

void AskNetworkManagerDhcpLinks(const RootFiles& files, LeaseCandidates& candidates,
                                const std::vector<std::uint32_t>& managed) {
    const bool inQuestion = std::any_of(managed.begin(), managed.end(),
                                        [&](std::uint32_t index) { return !candidates.For(index).enabled; });
    if (!inQuestion) return;
    // NetworkManager answers at once; a bus that does not must not hold the
    // report up for long.
    constexpr int kBusTimeoutMs = 500;
    const auto interfaces = AskNetworkManagerDhcpInterfaces(files, kBusTimeoutMs);
    if (!interfaces) return;
    for (const std::string& interface : *interfaces) {
        const auto index = candidates.IndexOf(interface);
        if (index && std::find(managed.begin(), managed.end(), *index) != managed.end()) candidates.RunsDhcp(*index);
    }
}

void MarkRunningDhclients(const RootFiles& files, LeaseCandidates& candidates) {
    // ifupdown's and a hand-started dhclient's, and NetworkManager's
    // dhclient plugin's.
    for (const std::string_view folder : {"run", "run/NetworkManager"}) {
        for (const std::string& entry : files.List(folder)) {
            const std::string interface = DhclientPidFileInterface(entry);
            const auto index = interface.empty() ? std::nullopt : candidates.IndexOf(interface);
            if (index && PidFileNamesLiveProcess(files, std::string(folder) + '/' + entry, {"dhclient"})) {
                candidates.RunsDhcp(*index);
            }
        }
    }
}

}  // namespace varnholt

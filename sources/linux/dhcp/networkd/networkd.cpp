#include "networkd.h"

#include <map>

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

void ApplyNetworkdDns(std::string_view networkFile, ManagerDns& dns) {
    ForEachAssignment(networkFile, [&](std::string_view section, std::string_view key, std::string_view value) {
        if ((section == "[DHCPv4]" || section == "[DHCP]") && key == "UseDNS") {
            if (const auto use = SystemdBoolean(value)) dns.takesLeaseDns = *use;
        } else if (section == "[Network]" && key == "DNS") {
            if (value.empty()) dns.servers.clear();
            for (std::string& server : Ipv4List(value)) dns.servers.push_back(std::move(server));
        }
    });
}

void OfferNetworkdLeases(const RootFiles& files, LeaseCandidates& candidates,
                         const std::function<bool(std::uint32_t)>& isLink) {
    const std::string folder = "run/systemd/netif/leases";
    files.ReadIndexedFiles(folder, isLink, [&](std::uint32_t index, const std::string& text) {
        candidates.Offer(index, ParseNetworkdLease(text), WrittenAt(files, folder + '/' + std::to_string(index)));
    });
}


ManagerDnsByLink MarkNetworkdDhcpLinks(const RootFiles& files, LeaseCandidates& candidates,
                                       const std::function<bool(std::uint32_t)>& isLink) {
    // Many links often share one .network file: each is read once.
    std::map<std::string, std::optional<std::string>, std::less<>> read;
    const auto text = [&](const std::string& path) -> const std::optional<std::string>& {
        auto [known, added] = read.try_emplace(path);
        if (added) known->second = files.Read(path);
        return known->second;
    };
    ManagerDnsByLink dns;
    files.ReadIndexedFiles("run/systemd/netif/links", isLink, [&](std::uint32_t index, const std::string& state) {
        std::optional<bool> dhcp;
        ManagerDns linkDns;
        bool managed = false;
        for (const std::string& path : NetworkdNetworkFiles(state)) {
            const auto& file = text(path);
            if (!file) continue;
            managed = true;
            if (const auto on = NetworkdDhcpV4(*file)) dhcp = on;
            ApplyNetworkdDns(*file, linkDns);
        }
        if (dhcp.value_or(false)) candidates.RunsDhcp(index);
        if (managed) dns.emplace(index, std::move(linkDns));
    });
    return dns;
}

}  // namespace varnholt

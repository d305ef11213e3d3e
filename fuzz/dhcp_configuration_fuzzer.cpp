// The files that say a DHCP client runs on a link: systemd-networkd's link
// state and .network files, NetworkManager's connection profiles, and the
// name of a dhclient pid file.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "dhclient.h"
#include "networkd.h"
#include "networkmanager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnholt;
    const std::string_view input = fuzz::Text(data, size);
    for (const std::string& path : NetworkdNetworkFiles(input)) {
        fuzz::Check(!path.empty() && path.front() == '/', "a .network file is named by its absolute path");
    }
    NetworkdDhcpV4(input);
    const NetworkManagerProfile profile = ParseNetworkManagerProfile(input);
    fuzz::Check(profile.uuid.find('\n') == std::string::npos, "a profile's UUID is one line");
    const std::string interface = DhclientPidFileInterface(input);
    fuzz::Check(interface.empty() || input.substr(std::string_view("dhclient.").size(), interface.size()) == interface,
                "a pid file's interface is its name between prefix and suffix");
    return 0;
}

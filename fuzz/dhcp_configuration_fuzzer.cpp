// The files that say a DHCP client runs on a link: systemd-networkd's link
// state and .network files, NetworkManager's connection profiles,
// dhcpcd.conf, and the names of dhclient's and udhcpc's pid files.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "dhclient.h"
#include "dhcpcd.h"
#include "networkd.h"
#include "networkmanager.h"
#include "udhcpc.h"

// Hands one input to six readers in turn, with no state kept between them, so any input has to be
// acceptable to each. Where a result has a checkable form, it is tested against a rule or the
// input itself; the other calls only have to return.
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
    // The prefix is 9 characters, so "eth0" must equal the input's characters 9 to 12. Testing for
    // empty first matters: substr throws when the input is shorter than the prefix.
    fuzz::Check(interface.empty() || input.substr(std::string_view("dhclient.").size(), interface.size()) == interface,
                "a pid file's interface is its name between prefix and suffix");
    const DhcpcdConfig config = ParseDhcpcdConfig(input);
    // Pointers, because a braced list of the two members would copy them.
    for (const auto* patterns : {&config.allow, &config.deny}) {
        for (const std::string& pattern : *patterns) {
            fuzz::Check(!pattern.empty() && pattern.find_first_of(" \t,\n") == std::string::npos,
                        "a dhcpcd interface pattern is one word");
        }
    }
    // The name is cut from the same bytes that gave the patterns; input under 15 bytes is passed
    // whole.
    DhcpcdManagerServes(config, input.substr(0, 15), 1, "");
    if (const auto udhcpc = UdhcpcPidInterface(input)) {
        fuzz::Check(!udhcpc->empty(), "a udhcpc pid file names an interface");
    }
    return 0;
}

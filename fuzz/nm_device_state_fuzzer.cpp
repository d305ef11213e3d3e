// NetworkManager's device state (run/NetworkManager/devices/IFINDEX), a key
// file naming the DHCPv4 lease's server and name servers, and the connection
// active on the device.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "networkmanager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnholt;
    const LeaseInfo lease = ParseNetworkManagerDeviceState(fuzz::Text(data, size));
    if (!lease.server.empty()) fuzz::CheckAddress(lease.server);
    fuzz::CheckAddresses(lease.dns);
    fuzz::Check(lease.found || (lease.server.empty() && lease.dns.empty()), "what a lease tells makes it found");
    const NetworkManagerDevice device = ParseNetworkManagerDevice(fuzz::Text(data, size));
    fuzz::Check(device.connection.find('\n') == std::string::npos, "a connection is named on one line");
    return 0;
}

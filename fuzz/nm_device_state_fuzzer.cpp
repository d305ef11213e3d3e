// NetworkManager's device state (run/NetworkManager/devices/IFINDEX), a key
// file naming the DHCPv4 lease's server and name servers.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "sources/linux/leases.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnholt;
    const LeaseInfo lease = ParseNetworkManagerDeviceState(fuzz::Text(data, size));
    if (!lease.server.empty()) fuzz::CheckAddress(lease.server);
    fuzz::CheckAddresses(lease.dns);
    fuzz::Check(lease.found || (lease.server.empty() && lease.dns.empty()), "what a lease tells makes it found");
    return 0;
}

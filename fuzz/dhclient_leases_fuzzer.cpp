// dhclient's lease database (var/lib/dhcp/*.leases, and NetworkManager's
// dhclient-<uuid>-<if>.lease files): its whole lease blocks, in file order.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "dhclient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnholt;
    for (const auto& [interface, lease] : ParseDhclientLeases(fuzz::Text(data, size))) {
        fuzz::Check(lease.found, "only a whole lease block is given");
        if (!lease.address.empty()) fuzz::CheckAddress(lease.address);
        if (!lease.server.empty()) fuzz::CheckAddress(lease.server);
        fuzz::CheckAddresses(lease.dns);
    }
    return 0;
}

// dhcpcd's lease file (var/lib/dhcpcd/IFACE.lease), the DHCP server's reply
// as received: binary, options possibly overloaded into the sname and file
// fields. The input is also taken as dhcpcd's resolv.conf hook state, and
// as a file name of var/lib/dhcpcd and run/dhcpcd, which names the
// interfaces a file may be of.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "dhcpcd.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnholt;
    const std::string_view input = fuzz::Text(data, size);
    if (const auto lease = ParseDhcpcdLease(input)) {
        fuzz::Check(size > 240, "a lease holds options after the magic cookie");
        fuzz::CheckAddress(lease->address);
        fuzz::Check(lease->address != "0.0.0.0", "a lease leases an address");
        if (!lease->server.empty()) fuzz::CheckAddress(lease->server);
        fuzz::CheckAddresses(lease->dns);
        fuzz::Check(!lease->seconds || *lease->seconds != 0xFFFFFFFFu, "an infinite lease has no lease time");
    }
    fuzz::CheckAddresses(ParseDhcpcdResolvState(input));
    for (const auto& names : {DhcpcdLeaseInterfaces(input), DhcpcdPidInterfaces(input)}) {
        for (std::string_view name : names) {
            fuzz::Check(!name.empty(), "a file names no empty interface");
            fuzz::Check(input.substr(0, name.size()) == name, "a file's interface begins its name");
        }
    }
    return 0;
}

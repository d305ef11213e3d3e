// A systemd-networkd lease (run/systemd/netif/leases/IFINDEX), the form that
// NetworkManager's internal DHCP client also writes its lease files in; the
// input is also taken as the name of a file in var/lib/NetworkManager, which
// says what interface such a file is for.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "networkd.h"
#include "networkmanager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnholt;
    const LeaseInfo lease = ParseNetworkdLease(fuzz::Text(data, size), 0);
    if (!lease.server.empty()) fuzz::CheckAddress(lease.server);
    fuzz::CheckAddresses(lease.dns);
    // Written at 0: a lease time read is its end, never before it.
    fuzz::Check(!lease.EndsAt() || lease.expires >= 0, "a lease ends no earlier than it was written");
    const auto lifetime = NetworkdLifetime(fuzz::Text(data, size));
    fuzz::Check(!lifetime || *lifetime >= 0, "a lifetime is never negative");

    const LeaseFileName file = NetworkManagerLeaseFile(fuzz::Text(data, size));
    fuzz::Check((file.format == LeaseFormat::kNone) == file.interface.empty(),
                "a lease file names an interface, any other file none");
    return 0;
}

// systemd-resolved's state of one link (run/systemd/resolve/netif/IFINDEX):
// its IPv4 name servers.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "sources/linux/dns/resolver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    varnholt::fuzz::CheckAddresses(varnholt::ParseResolvedLinkState(varnholt::fuzz::Text(data, size)));
    return 0;
}

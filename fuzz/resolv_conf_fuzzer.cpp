// /etc/resolv.conf (and systemd-resolved's upstream copy of it): its IPv4
// name servers.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "sources/linux/dns/resolver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    varnholt::fuzz::CheckAddresses(varnholt::ParseResolvConf(varnholt::fuzz::Text(data, size)));
    return 0;
}

// /etc/resolv.conf (and systemd-resolved's upstream copy of it): its IPv4
// name servers of both families.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "sources/linux/dns/resolver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const varnholt::ResolvConfServers servers = varnholt::ParseResolvConfServers(varnholt::fuzz::Text(data, size));
    varnholt::fuzz::CheckAddresses(servers.ipv4);
    varnholt::fuzz::CheckIpv6Addresses(servers.ipv6);
    varnholt::fuzz::Check(servers.ipv4.size() + servers.ipv6.size() <= 3, "at most three servers count");
    return 0;
}

// systemd-resolved's state of one link (run/systemd/resolve/netif/IFINDEX):
// its IPv4 and IPv6 name servers and its first search domain.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "sources/linux/dns/resolver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const varnholt::ResolvedLink link = varnholt::ParseResolvedLink(varnholt::fuzz::Text(data, size));
    varnholt::fuzz::CheckAddresses(link.ipv4);
    varnholt::fuzz::CheckIpv6Addresses(link.ipv6);
    varnholt::fuzz::Check(link.searchDomain.find_first_of(" \t\n") == std::string::npos &&
                              (link.searchDomain.empty() || link.searchDomain.front() != '~'),
                          "the search domain is one word, not a route-only domain");
    return 0;
}

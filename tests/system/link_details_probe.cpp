// Prints what LinuxAdapterSource::GetLinkDetails gives for the adapters of
// the namespace it runs in, one fact a line, for the namespace tests to
// hold against `ip -j` and sysfs:
//   link INDEX MTU OPERSTATUS SPEED|null SUFFIX|null
//   addr6 INDEX ADDRESS PREFIX STATE PREFERRED VALID
//   gw6 INDEX ADDRESS
//   dns6 INDEX ADDRESS
#include <cstdio>
#include <string>
#include <vector>

#include "report/value_text.h"
#include "sources/linux/source.h"

namespace {

using varnholt::AddressState;
using varnholt::OperStatus;

// The report's names of a link's operational status and an address's state.
std::string StatusName(OperStatus status) {
    return std::string(varnholt::OperStatusText(static_cast<std::uint64_t>(status)));
}
std::string StateName(AddressState state) {
    return std::string(varnholt::DadStateText(static_cast<std::int32_t>(state)));
}

}  // namespace

int main(int argc, char** argv) {
    using namespace varnholt;
    LinuxAdapterSource source(argc > 1 ? argv[1] : "/");
    std::vector<LinkDetails> all;
    if (const std::uint32_t result = source.GetLinkDetails(all); result != kResultSuccess) {
        std::fprintf(stderr, "link details: %s\n", source.ErrorText(result).c_str());
        return 1;
    }
    for (const LinkDetails& link : all) {
        const std::string speed = link.linkSpeed ? std::to_string(*link.linkSpeed) : "null";
        std::printf("link %u %u %s %s %s\n", link.index, link.mtu, StatusName(link.operStatus).c_str(),
                    speed.c_str(), link.dnsSuffix ? link.dnsSuffix->c_str() : "null");
        for (const LinkIpv6Address& address : link.ipv6Addresses) {
            std::printf("addr6 %u %s %u %s %u %u\n", link.index, Ipv6Text(address.address).c_str(),
                        address.prefixLength, StateName(address.state).c_str(), address.preferredLifetime,
                        address.validLifetime);
        }
        for (const Ipv6Bytes& gateway : link.ipv6Gateways) {
            std::printf("gw6 %u %s\n", link.index, Ipv6Text(gateway).c_str());
        }
        for (const std::string& server : link.ipv6DnsServers) std::printf("dns6 %u %s\n", link.index, server.c_str());
    }
    return 0;
}

// What every fuzz target shares: the input as text, and checks of what a
// parser must give for any input. A failed check aborts, which libFuzzer
// reports as a crash and saves the input.
#pragma once

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt::fuzz {

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void Fail(std::string_view what) {
    std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

inline void Check(bool holds, std::string_view what) {
    if (!holds) Fail(what);
}

// A parser's address is the dotted form of an IPv4 address, as written
// back out by inet_ntop: it fits the records' 16-character field.
inline void CheckAddress(const std::string& address) {
    in_addr parsed{};
    char written[INET_ADDRSTRLEN] = {};
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1 ||
        ::inet_ntop(AF_INET, &parsed, written, sizeof written) == nullptr || address != written) {
        Fail("not a dotted IPv4 address: " + address);
    }
}

inline void CheckAddresses(const std::vector<std::string>& addresses) {
    for (const std::string& address : addresses) CheckAddress(address);
}

// An IPv6 address as inet_ntop writes it, without a zone.
inline void CheckIpv6Address(const std::string& address) {
    in6_addr parsed{};
    char written[INET6_ADDRSTRLEN] = {};
    if (::inet_pton(AF_INET6, address.c_str(), &parsed) != 1 ||
        ::inet_ntop(AF_INET6, &parsed, written, sizeof written) == nullptr || address != written) {
        Fail("not an IPv6 address as inet_ntop writes it: " + address);
    }
}

inline void CheckIpv6Addresses(const std::vector<std::string>& addresses) {
    for (const std::string& address : addresses) CheckIpv6Address(address);
}

}  // namespace varnholt::fuzz

// The leases that DHCP clients' files tell of, weighed link by link. Files
// outlive their leases (a client that stopped, a link renamed or given a
// static address), so a file's lease counts for a link only while it is
// true: its address is on that link now and it has not expired.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sources/linux/kernel/netlink.h"
#include "sources/linux/system/files.h"

namespace varnholt {

// One DHCPv4 lease as a client's file tells it.
struct LeaseInfo {
    // The file's end, for a lease whose file gives none (or says "never").
    static constexpr std::int64_t kNoExpiry = std::numeric_limits<std::int64_t>::max();

    bool found = false;               // the file holds a whole, readable lease
    std::string address;              // the address leased, dotted; "" when the file does not say
    std::int64_t expires = kNoExpiry; // when it ends, in seconds since 1970-01-01 UTC
    std::string server;               // the DHCP server's IPv4 address, or ""
    std::vector<std::string> dns;     // IPv4 name servers that came with it
    std::string domain{};             // its domain name (option 15), or ""
};

// What a link's DHCP clients tell, once every file has been weighed.
struct LinkDhcp {
    bool enabled = false;          // a true lease, or a client runs DHCP on the link
    std::string server;            // of the true lease, or ""
    std::vector<std::string> dns;  // of the true lease
    std::string domain{};          // of the true lease, or ""
};

// Collects what the readers of each DHCP client find, and keeps for each
// link the one lease that counts. A reader calls Offer for every lease it
// reads and RunsDhcp where a client runs DHCP on a link without a lease
// being known (configured, or running, but no server answered yet).
//
// A lease offered for a link is dropped unless it was read whole (`found`),
// its address is one of the link's addresses now, and it has not expired.
// Of several true leases of one link the newest counts: ranked by when it
// ends where its file says, else by when its file was last written; on a
// tie, the one offered last (so of a database's blocks, the later one).
// Only that lease's server and name servers are told, never a mix.
class LeaseCandidates {
public:
    // `links` and `addresses`: the kernel's, in any order. `now`: the time
    // leases are weighed at, in seconds since 1970-01-01 UTC.
    LeaseCandidates(const std::vector<KernelLink>& links, const std::vector<KernelAddress>& addresses,
                    std::int64_t now);

    std::int64_t Now() const { return now_; }
    // Whether a link has this index; the index of the link named `name`.
    bool Has(std::uint32_t index) const;
    std::optional<std::uint32_t> IndexOf(std::string_view name) const;

    // Offers `lease`, read from a file last written at `written` (seconds
    // since 1970), as a lease of link `index`.
    void Offer(std::uint32_t index, LeaseInfo lease, std::int64_t written);
    // A client runs DHCP on link `index`, whether or not it holds a lease.
    void RunsDhcp(std::uint32_t index);
    // The same, from a client whose live state names the name servers its
    // lease gave (`dns`): told for the link when no lease file is true.
    void RunsDhcp(std::uint32_t index, std::vector<std::string> dns);

    // What counts for link `index`.
    LinkDhcp For(std::uint32_t index) const;

private:
    struct Best {
        bool runsDhcp = false;
        std::vector<std::string> runningDns;  // of a running client's state
        bool hasLease = false;
        std::int64_t rank = 0, written = 0;
        LeaseInfo lease;
    };

    bool IsTrue(std::uint32_t index, const LeaseInfo& lease) const;

    const std::vector<KernelLink>& links_;
    const std::vector<KernelAddress>& addresses_;
    std::int64_t now_;
    // Sorted when first needed: most systems offer few leases.
    mutable std::vector<std::uint32_t> indexes_;
    mutable std::vector<std::pair<std::string_view, std::uint32_t>> names_;
    mutable std::vector<std::pair<std::uint32_t, std::uint32_t>> linkAddresses_;  // (index, address)
    std::unordered_map<std::uint32_t, Best> best_;
};

// The domain name of a lease as a client records option 15: its first name
// (some servers send a list), without blanks, NULs or a final dot; "" for
// none.
std::string LeaseDomainName(std::string_view value);

// The current time in seconds since 1970-01-01 UTC.
std::int64_t SecondsSinceEpoch();

// When the lease file at `path` was written, for LeaseCandidates::Offer; 0
// when that cannot be told, which ranks its lease below any other.
std::int64_t WrittenAt(const RootFiles& files, const std::string& path);

}  // namespace varnholt

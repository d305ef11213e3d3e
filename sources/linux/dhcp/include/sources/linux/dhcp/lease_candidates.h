// The leases that DHCP clients' files tell of, weighed link by link. Files
// outlive their leases (a client that stopped, a link renamed or given a
// static address), so a file's lease counts for a link only while it is
// true: its address is on that link now and it has not ended.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "sources/linux/kernel/link_indexes.h"
#include "sources/linux/kernel/netlink.h"
#include "sources/linux/system/files.h"

namespace varnholt {

// The DHCP clients whose files and processes are read. A lease is told by
// one of them, and some leases count only while their own client runs.
enum class DhcpClient : std::uint8_t { kNetworkd, kNetworkManager, kDhclient, kDhcpcd, kConnman, kUdhcpc };

// One DHCPv4 lease as a client's file tells it.
struct LeaseInfo {
    // `expires` of a lease that never ends (its file says so: dhclient's
    // "expire never", an infinite lease time).
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    // `expires` of a lease whose file gives no end at all.
    static constexpr std::int64_t kEndNotGiven = std::numeric_limits<std::int64_t>::min();

    bool found = false;                   // the file holds a whole, readable lease
    std::string address;                  // the address leased, dotted; "" when the file does not say
    std::int64_t expires = kEndNotGiven;  // when it ends, in seconds since 1970-01-01 UTC; or kNever
    std::optional<std::int64_t> obtained; // when the client got it, where the file tells
    std::string server;                   // the DHCP server's IPv4 address, or ""
    std::vector<std::string> dns;         // IPv4 name servers that came with it
    std::string domain{};                 // its domain name (option 15), or ""
    // The client keeps no end in this file at all (NetworkManager's
    // address-only lease, ConnMan's last address): the lease counts only
    // while that client runs on the link.
    bool keepsNoEnd = false;

    bool EndsAt() const { return expires != kNever && expires != kEndNotGiven; }
};

// What a link's DHCP clients tell, once every file has been weighed.
struct LinkDhcp {
    bool enabled = false;          // a true lease, or a client runs DHCP on the link
    std::string server;            // of the true lease, or ""
    std::vector<std::string> dns;  // of the true lease
    // Of the true lease, in seconds since 1970-01-01 UTC: when it was
    // obtained (where its file tells, else when the file was written) and
    // when it ends (now plus the seconds the kernel keeps its address, where
    // the kernel's lifetime is finite; else the end its file gives). Nothing
    // where that is not known, or for a lease that never ends.
    std::optional<std::int64_t> leaseObtained, leaseExpires;
    std::string domain{};  // of the true lease, or ""
};

// Collects what the readers of each DHCP client find, and keeps for each
// link the one lease that counts. A reader calls Offer for every lease it
// reads, RunsDhcp where a client runs DHCP on a link (configured, or
// running, whether or not a server answered yet), and ClientRuns where a
// client is known to run on a link but not whether it uses DHCP there.
//
// A lease offered for a link counts only where it was read whole (`found`)
// and its address is one of the link's addresses now; and while it lasts:
// where the kernel holds that address with a finite lifetime, for as long as
// the kernel keeps it (its end on the wall clock, which may be stepped, is
// not looked at); where the kernel holds it forever, until the end its file
// gives. There a lease that never ends, or whose client keeps no end
// (`keepsNoEnd`), counts only while its own client runs on the link
// (RunsDhcp or ClientRuns of that client): nothing else says that it is
// still held.
//
// Of the leases that count, one that never ends ranks above all others;
// then the one that ends last by the end its file gives, a lease whose file
// gives no end ranked by when its file was written; on a tie, the one whose
// file was written last, then the one offered last (so of a database's
// blocks, the later one). The ranking compares what the files say with each
// other, never with the current time. Only that lease's server and name
// servers are told, never a mix.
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

    // Offers `lease`, told by `client` and read from a file last written at
    // `written` (seconds since 1970; 0 when unknown), as a lease of link
    // `index`.
    void Offer(std::uint32_t index, DhcpClient client, LeaseInfo lease, std::int64_t written);
    // `client` runs DHCP on link `index`, whether or not it holds a lease.
    void RunsDhcp(std::uint32_t index, DhcpClient client);
    // The same, from a client whose live state names the name servers its
    // lease gave (`dns`): told for the link when no lease file is true.
    void RunsDhcp(std::uint32_t index, DhcpClient client, std::vector<std::string> dns);
    // `client` runs on link `index`; whether with DHCP, its leases tell.
    void ClientRuns(std::uint32_t index, DhcpClient client);
    // The same for every link (a client that serves all links it may).
    void ClientRunsOnEveryLink(DhcpClient client);

    // What counts for link `index`.
    LinkDhcp For(std::uint32_t index) const;

    // Evidence, for people (varnholt-report --explain): once Explain() is
    // called, every offer, mark and note is kept with its source and the
    // rule's verdict. Without it the calls below cost nothing.
    void Explain() { explaining_ = true; }
    bool Explaining() const { return explaining_; }
    // Names the source of the offers and marks that follow ("dhclient lease
    // in /var/lib/dhcp/dhclient.eth0.leases"); `name` is called only while
    // explaining.
    template <typename Name>
    void From(Name name) {
        if (explaining_) source_ = name();
    }
    // A line of evidence for link `index` beside the offers and marks;
    // `line` is called only while explaining.
    template <typename Line>
    void Note(std::uint32_t index, Line line) {
        if (explaining_) AddNote(index, line());
    }
    // The evidence for link `index`, in the order it was found.
    std::vector<std::string> EvidenceFor(std::uint32_t index) const;

private:
    // Why an offered lease cannot count, or kLasts.
    enum class Verdict { kLasts, kNotWhole, kNoAddress, kNotOnLink, kKernelDropped, kEnded };
    // A lease that may count, with what ranks it.
    struct Candidate {
        DhcpClient client{};
        bool needsClient = false;   // never ends or keeps no end, its address held forever
        bool neverEnds = false;
        std::int64_t rank = 0, written = 0;
        std::uint64_t order = 0;     // of offering
        std::uint32_t kernelSeconds = KernelAddress::kForever;  // its address's valid lifetime left
        LeaseInfo lease;

        bool RanksBelow(const Candidate& other) const;
    };
    struct Link {
        std::uint8_t clientsRunning = 0;  // a bit per DhcpClient
        bool runsDhcp = false;
        std::vector<std::string> runningDns;  // of a running client's state
        // The best lease of each client, of those that need it to run and
        // of those that do not: no more than two a client.
        std::vector<Candidate> best;
    };

    // The seconds the kernel keeps `address` on link `index`, or
    // nothing where the link does not have it.
    std::optional<std::uint32_t> KernelLifetime(std::uint32_t index, in_addr address) const;
    bool Lasts(const LeaseInfo& lease, std::uint32_t kernelSeconds) const;
    // How the rule weighs `lease` for link `index`; where its address is on
    // the link, `kernelSeconds` is set to the kernel's lifetime of it.
    Verdict Weigh(std::uint32_t index, const LeaseInfo& lease, std::uint32_t& kernelSeconds) const;
    bool Runs(const Link& link, DhcpClient client) const;
    // The lease that counts of `link`'s candidates, or nullptr.
    const Candidate* Chosen(const Link& link) const;

    // What explaining keeps of an offer, a mark or a note.
    struct Evidence {
        std::uint32_t index = 0;
        std::string line;           // a note, or the source of an offer
        bool offer = false;
        Verdict verdict = Verdict::kLasts;
        std::uint64_t order = 0;    // of an offer that lasts
        bool needsClient = false;
        DhcpClient client{};
        LeaseInfo lease;
    };
    void AddNote(std::uint32_t index, std::string line);
    std::string OfferLine(const Evidence& offer) const;
    std::string_view NameOf(std::uint32_t index) const;

    const std::vector<KernelLink>& links_;
    const std::vector<KernelAddress>& addresses_;
    std::int64_t now_;
    std::uint64_t offers_ = 0;
    std::uint8_t clientsEverywhere_ = 0;  // a bit per DhcpClient
    // Sorted when first needed: most systems offer few leases.
    mutable LinkIndexes indexes_;
    mutable std::vector<std::pair<std::string_view, std::uint32_t>> names_;
    // (index, address, valid seconds left)
    mutable std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> linkAddresses_;
    std::unordered_map<std::uint32_t, Link> byIndex_;
    bool explaining_ = false;
    std::string source_;
    std::vector<Evidence> evidence_;
    std::vector<std::string> everywhere_;  // notes of every link
};

// A client's name as the evidence writes it ("systemd-networkd").
std::string_view DhcpClientName(DhcpClient client);

// A time as the evidence writes it: "2024-01-15 11:00:00 UTC".
std::string UtcTimeText(std::int64_t secondsSinceEpoch);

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

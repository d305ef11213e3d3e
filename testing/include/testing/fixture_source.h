// An in-memory adapter source for tests and benchmarks: a table of adapters
// laid out as the platform would, with scripted results for either query.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sources/layout/adapter_addresses_layout.h"
#include "sources/layout/adapter_layout.h"
#include "report/adapter_source.h"

namespace varnholt {

// A result that a query returns instead of its normal answer. With
// kResultBufferOverflow, `neededLength` is written to the caller's length.
struct ScriptedResult {
    std::uint32_t result = kResultSuccess;
    std::uint32_t neededLength = 0;
};

struct FixtureAdapter {
    AdapterDescription info;
    PerAdapterDescription perAdapter;
    // Answers for this adapter's next per-adapter queries, one per query;
    // once used up the query answers from `perAdapter`.
    std::deque<ScriptedResult> perAdapterResults;
    // This adapter's IP_ADAPTER_ADDRESSES record; none: not listed there.
    std::optional<AdapterAddressesDescription> addresses;
};

// The family and flags of one GetAdaptersAddresses query.
struct AddressesQuery {
    std::uint32_t family;
    std::uint32_t flags;
};

class FixtureSource : public AdapterInfoSource {
public:
    std::vector<FixtureAdapter> adapters;
    // Answers for the next adapter queries, one per query; once used up the
    // query answers from `adapters`.
    std::deque<ScriptedResult> adapterResults;
    // Called before each adapter query with its number (1 for the first), so
    // a test can change the table between two queries.
    std::function<void(int)> beforeAdapterQuery;
    // Answers for the next GetAdaptersAddresses queries, one per query; once
    // used up the query answers from `addressRecords` when set, else from
    // the `addresses` of `adapters` in their order.
    std::deque<ScriptedResult> addressesResults;
    std::optional<std::vector<AdapterAddressesDescription>> addressRecords;

    // What the source saw.
    int adapterQueries = 0;
    std::vector<std::uint32_t> perAdapterIndexes;
    std::vector<std::uint32_t> perAdapterLengthsGiven;
    std::vector<AddressesQuery> addressesQueries;

    std::uint32_t GetAdaptersInfo(IP_ADAPTER_INFO* buffer, std::uint32_t* length) override;
    std::uint32_t GetPerAdapterInfo(std::uint32_t index, IP_PER_ADAPTER_INFO* buffer,
                                    std::uint32_t* length) override;
    std::uint32_t GetAdaptersAddresses(std::uint32_t family, std::uint32_t flags, IP_ADAPTER_ADDRESSES* buffer,
                                       std::uint32_t* length) override;
    std::string ErrorText(std::uint32_t result) override;

private:
    // Where each interface index stood in `adapters` at the last adapter query.
    std::unordered_map<std::uint32_t, std::size_t> positionOfIndex_;
};

// An IPv6 address from its eight 16-bit groups.
IpAddressBytes Ipv6Groups(const std::array<std::uint16_t, 8>& groups, std::uint32_t scopeId = 0);

// A typical Ethernet adapter numbered `n`, with one address, one gateway and
// one DNS server, and an IP_ADAPTER_ADDRESSES record with a link-local and
// a global IPv6 address, an IPv6 gateway and DNS server, for tests and
// benchmarks that need many of them.
FixtureAdapter MakeEthernetAdapter(std::uint32_t n);

// Appends typical Ethernet adapters numbered first to last.
void AddEthernetAdapters(FixtureSource& source, std::uint32_t first, std::uint32_t last);

}  // namespace varnholt

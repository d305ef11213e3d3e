// Where the report gets its adapter records from: the IP Helper queries,
// behind an interface so that the report runs on Windows, on Linux and on
// in-memory fixtures alike.
#pragma once

#include <cstdint>
#include <string>

#include "report/adapter_records.h"

namespace varnholt {

// Result codes of the queries, with the values the Windows API uses.
enum QueryResult : std::uint32_t {
    kResultSuccess = 0,
    kResultInvalidData = 13,
    kResultGenFailure = 31,
    kResultNotSupported = 50,
    kResultInvalidParameter = 87,
    kResultBufferOverflow = 111,
    kResultNoData = 232,
};

class AdapterInfoSource {
public:
    virtual ~AdapterInfoSource() = default;

    // Fills `buffer` (capacity `*length` bytes) with the chain of adapter
    // records. On kResultBufferOverflow `*length` is set to the size needed.
    virtual std::uint32_t GetAdaptersInfo(IP_ADAPTER_INFO* buffer, std::uint32_t* length) = 0;

    // Fills `buffer` with the per-adapter record of the interface `index`.
    // On kResultBufferOverflow `*length` is set to the size needed.
    virtual std::uint32_t GetPerAdapterInfo(std::uint32_t index, IP_PER_ADAPTER_INFO* buffer,
                                            std::uint32_t* length) = 0;

    // Fills `buffer` (capacity `*length` bytes) with the chain of
    // IP_ADAPTER_ADDRESSES records of the address family `family` (AF_UNSPEC
    // for all, AF_INET, AF_INET6), with the entries that the GAA_FLAG_* bits
    // of `flags` ask for, as Windows' GetAdaptersAddresses does. On
    // kResultBufferOverflow `*length` is set to the size needed; kResultNoData
    // when there is no adapter. Only the JSON report asks, and any failure
    // leaves the facts of these records unknown there; a source without them
    // answers kResultNotSupported, as this default does.
    virtual std::uint32_t GetAdaptersAddresses(std::uint32_t /*family*/, std::uint32_t /*flags*/,
                                               IP_ADAPTER_ADDRESSES* /*buffer*/, std::uint32_t* /*length*/) {
        return kResultNotSupported;
    }

    // Says that GetAdaptersAddresses follows the adapter queries (the JSON
    // report asks it after them): a source may start gathering its answer
    // beside theirs. This default does nothing.
    virtual void ExpectAddressesQuery() {}

    // The system's text for a result code that one of the queries returned.
    virtual std::string ErrorText(std::uint32_t result) = 0;
};

}  // namespace varnholt

// Where the report gets its adapter records from: the two IP Helper queries,
// behind an interface so that the report runs on Windows, on Linux and on
// in-memory fixtures alike.
#pragma once

#include <cstdint>
#include <string>

#include "report/adapter_records.h"

namespace varnholt {

// Result codes of the two queries, with the values the Windows API uses.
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

    // The system's text for a result code that one of the queries returned.
    virtual std::string ErrorText(std::uint32_t result) = 0;
};

}  // namespace varnholt

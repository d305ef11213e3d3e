// The Windows adapter source: the IP Helper API itself.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "report/adapter_evidence.h"
#include "report/adapter_source.h"

namespace varnholt {

class WindowsAdapterSource : public AdapterInfoSource, public AdapterEvidence {
public:
    std::uint32_t GetAdaptersInfo(IP_ADAPTER_INFO* buffer, std::uint32_t* length) override;
    std::uint32_t GetPerAdapterInfo(std::uint32_t index, IP_PER_ADAPTER_INFO* buffer,
                                    std::uint32_t* length) override;
    // GetAdaptersAddresses itself; where the system's library lacks it, the
    // error of looking it up.
    std::uint32_t GetAdaptersAddresses(std::uint32_t family, std::uint32_t flags, IP_ADAPTER_ADDRESSES* buffer,
                                       std::uint32_t* length) override;
    std::string ErrorText(std::uint32_t result) override;

    // Keeps the result of each query, which EvidenceFor names: every fact
    // comes from the IP Helper API as it answered.
    void Explain() { explain_ = true; }
    std::vector<std::string> EvidenceFor(std::uint32_t index) override;

private:
    bool explain_ = false;
    std::string adaptersResult_;                        // of the last GetAdaptersInfo
    std::map<std::uint32_t, std::string> perAdapter_;   // GetPerAdapterInfo's, by index
};

}  // namespace varnholt

// The Windows adapter source: the IP Helper API itself.
#pragma once

#include <cstdint>
#include <string>

#include "report/adapter_source.h"

namespace varnholt {

class WindowsAdapterSource : public AdapterInfoSource {
public:
    std::uint32_t GetAdaptersInfo(IP_ADAPTER_INFO* buffer, std::uint32_t* length) override;
    std::uint32_t GetPerAdapterInfo(std::uint32_t index, IP_PER_ADAPTER_INFO* buffer,
                                    std::uint32_t* length) override;
    // GetAdaptersAddresses itself; where the system's library lacks it, the
    // error of looking it up.
    std::uint32_t GetAdaptersAddresses(std::uint32_t family, std::uint32_t flags, IP_ADAPTER_ADDRESSES* buffer,
                                       std::uint32_t* length) override;
    std::string ErrorText(std::uint32_t result) override;
};

}  // namespace varnholt

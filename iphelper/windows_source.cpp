// The Windows adapter source: the IP Helper API itself.
#include <string>

#include "iphelper/system_source.h"

namespace varnholt {
namespace {

class WindowsAdapterSource : public AdapterInfoSource {
public:
    std::uint32_t GetAdaptersInfo(IP_ADAPTER_INFO* buffer, std::uint32_t* length) override {
        // The API takes a pointer to ULONG, a different type from std::uint32_t, so the size goes
        // through a local. It is copied back whatever the result, because after an overflow
        // AdapterWalk reads the needed size from it.
        ULONG size = *length;
        // Without the leading :: the name would find this method instead of the API function.
        const DWORD result = ::GetAdaptersInfo(buffer, &size);
        *length = size;
        return result;
    }

    std::uint32_t GetPerAdapterInfo(std::uint32_t index, IP_PER_ADAPTER_INFO* buffer,
                                    std::uint32_t* length) override {
        ULONG size = *length;
        const DWORD result = ::GetPerAdapterInfo(index, buffer, &size);
        *length = size;
        return result;
    }

    std::string ErrorText(std::uint32_t result) override {
        char text[512] = {};
        // Inserts are ignored because no arguments are passed for them. On failure the size is 0,
        // which gives an empty string.
        const DWORD size =
            FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, result,
                           0, text, sizeof text, nullptr);
        return std::string(text, size);
    }
};

}  // namespace

std::unique_ptr<AdapterInfoSource> MakeSystemAdapterSource() {
    return std::make_unique<WindowsAdapterSource>();
}

}  // namespace varnholt

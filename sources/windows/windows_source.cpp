#include "sources/windows/windows_source.h"

namespace varnholt {

std::uint32_t WindowsAdapterSource::GetAdaptersInfo(IP_ADAPTER_INFO* buffer, std::uint32_t* length) {
    ULONG size = *length;
    const DWORD result = ::GetAdaptersInfo(buffer, &size);
    *length = size;
    return result;
}

std::uint32_t WindowsAdapterSource::GetPerAdapterInfo(std::uint32_t index, IP_PER_ADAPTER_INFO* buffer,
                                                      std::uint32_t* length) {
    ULONG size = *length;
    const DWORD result = ::GetPerAdapterInfo(index, buffer, &size);
    *length = size;
    return result;
}

std::string WindowsAdapterSource::ErrorText(std::uint32_t result) {
    char text[512] = {};
    const DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, result, 0,
                                      text, sizeof text, nullptr);
    return std::string(text, size);
}

}  // namespace varnholt

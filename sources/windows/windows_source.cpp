#include "sources/windows/windows_source.h"

#include "base/exception.h"
#include "report/value_text.h"
#include "sources/windows/system_dlls.h"

namespace varnholt {
namespace {

std::string SystemErrorText(DWORD code) {
    char text[512] = {};
    const DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                      text, sizeof text, nullptr);
    return std::string(text, size);
}

// The IP Helper queries. IPHLPAPI.DLL is not one of the known DLLs that
// Windows always takes from System32: imported, it would be looked for in
// the program's folder first, where a file of that name may have been
// saved. So it is loaded from System32 at the first query instead. The
// report needs the first two; GetAdaptersAddresses only adds facts to the
// JSON report, so a library without it leaves it null (with the reason).
struct IpHelper {
    decltype(&::GetAdaptersInfo) getAdaptersInfo;
    decltype(&::GetPerAdapterInfo) getPerAdapterInfo;
    decltype(&::GetAdaptersAddresses) getAdaptersAddresses;
    DWORD getAdaptersAddressesMissing;  // GetLastError() of its lookup, when null
};

template <typename Function>
Function* Find(HMODULE library, const char* name) {
    Function* const found = FunctionOf<Function>(library, name);
    if (found == nullptr) {
        throw Exception(std::string("The system's IP Helper library has no ") + name + ": " +
                        TrimmedErrorText(SystemErrorText(GetLastError())));
    }
    return found;
}

IpHelper LoadIpHelper() {
    const HMODULE library = LoadSystemLibrary(L"iphlpapi.dll");
    if (library == nullptr) {
        throw Exception("The adapter queries cannot load the system's IP Helper library: " +
                        TrimmedErrorText(SystemErrorText(GetLastError())));
    }
    // Kept loaded for the rest of the process.
    IpHelper functions{Find<decltype(::GetAdaptersInfo)>(library, "GetAdaptersInfo"),
                       Find<decltype(::GetPerAdapterInfo)>(library, "GetPerAdapterInfo"), nullptr, ERROR_SUCCESS};
    functions.getAdaptersAddresses = FunctionOf<decltype(::GetAdaptersAddresses)>(library, "GetAdaptersAddresses");
    if (functions.getAdaptersAddresses == nullptr) {
        const DWORD reason = GetLastError();
        functions.getAdaptersAddressesMissing = reason != ERROR_SUCCESS ? reason : ERROR_PROC_NOT_FOUND;
    }
    return functions;
}

// Loaded once; a failed load throws and is tried again at the next query.
const IpHelper& Functions() {
    static const IpHelper functions = LoadIpHelper();
    return functions;
}

// "GetAdaptersInfo: 0 (The operation completed successfully.)", for the
// evidence.
std::string QueryResultText(const std::string& query, DWORD result) {
    return query + ": " + std::to_string(result) + " (" + TrimmedErrorText(SystemErrorText(result)) + ")";
}

}  // namespace

std::uint32_t WindowsAdapterSource::GetAdaptersInfo(IP_ADAPTER_INFO* buffer, std::uint32_t* length) {
    ULONG size = *length;
    const DWORD result = Functions().getAdaptersInfo(buffer, &size);
    *length = size;
    if (explain_) adaptersResult_ = QueryResultText("GetAdaptersInfo", result);
    return result;
}

std::uint32_t WindowsAdapterSource::GetPerAdapterInfo(std::uint32_t index, IP_PER_ADAPTER_INFO* buffer,
                                                      std::uint32_t* length) {
    ULONG size = *length;
    const DWORD result = Functions().getPerAdapterInfo(index, buffer, &size);
    *length = size;
    if (explain_) perAdapter_[index] = QueryResultText("GetPerAdapterInfo(" + std::to_string(index) + ")", result);
    return result;
}

std::vector<std::string> WindowsAdapterSource::EvidenceFor(std::uint32_t index) {
    std::vector<std::string> lines{adaptersResult_ + ": the adapter record: DhcpEnabled, DhcpServer and the "
                                                     "address lists as the system keeps them"};
    const auto perAdapter = perAdapter_.find(index);
    if (perAdapter != perAdapter_.end()) {
        lines.push_back(perAdapter->second + ": the per-adapter record: DnsServerList and autoconfiguration");
    }
    return lines;
}

std::uint32_t WindowsAdapterSource::GetAdaptersAddresses(std::uint32_t family, std::uint32_t flags,
                                                         IP_ADAPTER_ADDRESSES* buffer, std::uint32_t* length) {
    const IpHelper& functions = Functions();
    if (functions.getAdaptersAddresses == nullptr) return functions.getAdaptersAddressesMissing;
    ULONG size = *length;
    const ULONG result = functions.getAdaptersAddresses(family, flags, nullptr, buffer, &size);
    *length = size;
    return result;
}

std::string WindowsAdapterSource::ErrorText(std::uint32_t result) { return SystemErrorText(result); }

}  // namespace varnholt

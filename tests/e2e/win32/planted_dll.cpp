// A DLL as an attacker would save it beside a downloaded program, under the
// name of a system DLL that the program or the system loads by name
// (iphlpapi.dll, uxtheme.dll). Loaded, it leaves a marker file beside itself
// named after itself ("iphlpapi.dll.loaded"); as iphlpapi.dll its two
// queries report no adapter. The end-to-end tests check that the programs
// never load it.
#include <windows.h>

namespace {

void LeaveMarker(HMODULE self) {
    wchar_t path[MAX_PATH + 8] = {};
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    lstrcatW(path, L".loaded");
    const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

constexpr DWORD kNoData = 232;  // ERROR_NO_DATA

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) LeaveMarker(instance);
    return TRUE;
}

extern "C" __declspec(dllexport) DWORD WINAPI GetAdaptersInfo(void* /*buffer*/, ULONG* /*length*/) { return kNoData; }

extern "C" __declspec(dllexport) DWORD WINAPI GetPerAdapterInfo(ULONG /*index*/, void* /*buffer*/, ULONG* /*length*/) {
    return kNoData;
}

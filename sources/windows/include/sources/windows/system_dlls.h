// Where the Windows programs take their DLLs from: the system's folder only.
// A portable program is run from wherever it was saved, such as a downloads
// folder; a DLL of a system name saved beside it must never be loaded.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace varnholt {

// Makes System32 the only folder searched for a DLL named without a folder,
// for the rest of the process: neither the program's folder nor the current
// one. The first thing each entry function does. Where the system lacks
// SetDefaultDllDirectories (Windows 7 without update KB2533623), only the
// current folder is taken out of the search.
void RestrictDllSearchToSystem32() noexcept;

// Loads `file` (a name without a folder) from System32, whatever the
// search order. Null on failure, with the reason in GetLastError().
HMODULE LoadSystemLibrary(const wchar_t* file);

// The function `name` of the loaded `module`, as the type it has; null when
// the module has none, with the reason in GetLastError().
template <typename Function>
Function* FunctionOf(HMODULE module, const char* name) {
    // Through the generic function pointer type, which converts to any other.
    return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace varnholt

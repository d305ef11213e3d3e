// The Start button of the Win32 window pressed many times: BM_CLICK on the
// window's button (as a mouse click sends it), the report lands in the text
// box, and every 100 clicks the process's memory (private bytes, working
// set) and handle figures (GDI and USER objects, its windows, kernel
// handles) are printed; "n/a" where the system gives no count (Wine answers
// 0 for GetGuiResources and the handle count). Reports from the system's adapters, or from N fixture adapters
// with --fixture N. Needs a display: run under xvfb-run, in Wine for the
// windows-x64 build.
//
// Usage: win32_soak_bench [CLICKS] [--fixture N]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Unit1.h"
#include "sources/windows/windows_source.h"
#include "testing/fixture_source.h"
#include "ui/win32/win32_backend.h"

// After the project's headers: they declare names that <windows.h> defines
// as macros, and the adapter records bring in winsock2 before it.
#include <windows.h>
#include <psapi.h>

#include "window_driving.h"

namespace {

struct Figures {
    unsigned long long privateKib = 0;
    unsigned long long workingSetKib = 0;
    unsigned long gdiObjects = 0;   // 0: not counted by the system
    unsigned long userObjects = 0;  // 0: not counted by the system
    unsigned long windows = 0;
    unsigned long handles = 0;  // 0: not counted by the system
};

// Committed private memory, summed over the address space: private bytes
// where the system does not count them itself (Wine's PrivateUsage is 0).
unsigned long long CommittedPrivateBytes() {
    unsigned long long total = 0;
    MEMORY_BASIC_INFORMATION region;
    std::uintptr_t at = 0;
    while (VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
        const std::uintptr_t next = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return total;
}

BOOL CALLBACK CountChild(HWND, LPARAM count) {
    ++*reinterpret_cast<unsigned long*>(count);
    return TRUE;
}

BOOL CALLBACK CountWindowAndChildren(HWND window, LPARAM count) {
    ++*reinterpret_cast<unsigned long*>(count);
    EnumChildWindows(window, CountChild, count);
    return TRUE;
}

// The windows of this thread (top-level and child): the USER objects that
// the program can count itself.
unsigned long ThreadWindows() {
    unsigned long count = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountWindowAndChildren, reinterpret_cast<LPARAM>(&count));
    return count;
}

Figures Measure() {
    Figures figures;
    const HANDLE self = GetCurrentProcess();
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(self, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
        figures.privateKib = memory.PrivateUsage / 1024;
        figures.workingSetKib = memory.WorkingSetSize / 1024;
    }
    if (figures.privateKib == 0) figures.privateKib = CommittedPrivateBytes() / 1024;
    figures.gdiObjects = GetGuiResources(self, GR_GDIOBJECTS);
    figures.userObjects = GetGuiResources(self, GR_USEROBJECTS);
    figures.windows = ThreadWindows();
    DWORD handles = 0;
    if (GetProcessHandleCount(self, &handles)) figures.handles = handles;
    return figures;
}

// A count, or "n/a" where the system gives none (0).
std::string Count(unsigned long value) { return value == 0 ? "n/a" : std::to_string(value); }

void PrintRow(int clicks, const Figures& f, int textLength) {
    std::printf("%8d %12llu %12llu %6s %6s %8lu %8s %11d\n", clicks, f.privateKib, f.workingSetKib,
                Count(f.gdiObjects).c_str(), Count(f.userObjects).c_str(), f.windows, Count(f.handles).c_str(),
                textLength);
}

}  // namespace

int main(int argc, char** argv) {
    int clicks = 1000;
    unsigned long fixtureAdapters = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fixture") == 0 && i + 1 < argc) {
            fixtureAdapters = std::strtoul(argv[++i], nullptr, 10);
        } else {
            clicks = std::atoi(argv[i]);
        }
    }
    if (clicks < 1) {
        std::fprintf(stderr, "usage: win32_soak_bench [CLICKS] [--fixture N]\n");
        return 2;
    }

    ui::win32::Win32Backend backend;
    TApplication application(backend);
    varnholt::WindowsAdapterSource systemSource;
    varnholt::FixtureSource fixtureSource;
    if (fixtureAdapters > 0) {
        varnholt::AddEthernetAdapters(fixtureSource, 1, static_cast<std::uint32_t>(fixtureAdapters));
        UseAdapterSource(fixtureSource);
    } else {
        UseAdapterSource(systemSource);
    }
    Application->CreateForm(Form1);
    Form1->Peer()->ShowAsStarted();
    Settle();
    const HWND button = ChildOfClass("Varnholt", "Button");
    const HWND memo = ChildOfClass("Varnholt", "Edit");
    if (button == nullptr || memo == nullptr) {
        std::fprintf(stderr, "win32_soak_bench: no Start button or text box in the window\n");
        return 1;
    }

    std::printf("win32_soak_bench: %d clicks on Start, reporting from %s\n", clicks,
                fixtureAdapters > 0 ? (std::to_string(fixtureAdapters) + " fixture adapters").c_str()
                                    : "the system's adapters");
    std::printf("%8s %12s %12s %6s %6s %8s %8s %11s\n", "clicks", "private KiB", "working KiB", "GDI", "USER",
                "windows", "handles", "text chars");
    PrintRow(0, Measure(), GetWindowTextLengthA(memo));
    Figures at100;
    for (int click = 1; click <= clicks; ++click) {
        SendMessageA(button, BM_CLICK, 0, 0);
        // The fixture source logs every query it answers; only the window's
        // memory is measured here.
        fixtureSource.perAdapterIndexes.clear();
        fixtureSource.perAdapterLengthsGiven.clear();
        Settle();
        if (GetWindowTextLengthA(memo) == 0) {
            std::fprintf(stderr, "win32_soak_bench: click %d left the text box empty\n", click);
            return 1;
        }
        if (click % 100 != 0 && click != clicks) continue;
        const Figures now = Measure();
        if (click == 100) at100 = now;
        PrintRow(click, now, GetWindowTextLengthA(memo));
    }
    if (clicks > 100) {
        const Figures end = Measure();
        std::printf("from click 100 to %d: private %+lld KiB, working set %+lld KiB, windows %+ld", clicks,
                    static_cast<long long>(end.privateKib) - static_cast<long long>(at100.privateKib),
                    static_cast<long long>(end.workingSetKib) - static_cast<long long>(at100.workingSetKib),
                    static_cast<long>(end.windows) - static_cast<long>(at100.windows));
        if (end.gdiObjects != 0) {
            std::printf(", GDI %+ld, USER %+ld", static_cast<long>(end.gdiObjects) - static_cast<long>(at100.gdiObjects),
                        static_cast<long>(end.userObjects) - static_cast<long>(at100.userObjects));
        }
        if (end.handles != 0) std::printf(", handles %+ld", static_cast<long>(end.handles) - static_cast<long>(at100.handles));
        std::printf("\n");
    }
    return 0;
}

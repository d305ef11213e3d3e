// What the Win32 window benchmarks do to the program's window from inside
// its own process. Include after the project's headers: <windows.h> defines
// names that they declare.
#pragma once

#include <windows.h>

// Dispatches every waiting message, so the windows lay out and paint what
// the last action put in.
inline void Settle() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// A control of the only window captioned `caption`.
inline HWND ChildOfClass(const char* caption, const char* windowClass) {
    return FindWindowExA(FindWindowA(nullptr, caption), nullptr, windowClass, nullptr);
}

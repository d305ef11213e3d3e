// The window probe: a hook procedure in a DLL that the end-to-end tests load
// into Varnholt.exe's GUI thread. Font and icon handles mean nothing in
// another process (and Wine passes no WM_GETICON between processes), so the
// probe asks a window for them there, when a message registered as
// kProbeMessage is posted to it, and hands the answers back through the
// shared memory named kProbeMapping.
#pragma once

#include <windows.h>

constexpr char kProbeMessage[] = "VarnholtTestWindowProbe";
constexpr char kProbeMapping[] = "VarnholtTestWindowProbeResult";
constexpr char kProbeHookName[] = "WindowProbeHook";

struct ProbeResult {
    LONG done;     // set last
    LONG hasFont;  // WM_GETFONT named a font, whose LOGFONT is `font`
    LOGFONTA font;
    SIZE bigIcon;  // sizes of the icons that WM_GETICON names; 0x0: none
    SIZE smallIcon;
    LONG commonControls6;  // answers BCM_GETIDEALSIZE, as only Common Controls 6 buttons do
};

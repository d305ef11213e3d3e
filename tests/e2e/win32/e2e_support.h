// What the end-to-end tests do to a running Varnholt.exe from outside, as a
// user and the system would: start it with a show command, find its
// windows, press keys and click with real input, read texts and message
// boxes, and take a screenshot.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "window_probe.h"

namespace e2e {

// The Windows path of a program or folder named by an environment variable
// that holds a Unix path (the build's paths), in Wine's drive Z:.
std::string PathFromEnvironment(const char* name);

// A time limit in milliseconds times VARNHOLT_TEST_TIME_SCALE (a whole
// number, 1 when unset): an emulated machine runs the programs slower.
DWORD Scaled(DWORD milliseconds);

// Waits, pumping nothing, until `condition` holds; false on time-out. Every
// time-out here is scaled.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 15000);

using Environment = std::vector<std::pair<std::string, std::string>>;

// A started program, ended when the object goes if it still runs.
class Process {
public:
    // `showCommand` < 0 starts without STARTF_USESHOWWINDOW. `environment`
    // holds variables set for the program only.
    explicit Process(const std::string& exe, int showCommand = -1, const Environment& environment = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    DWORD Id() const { return info_.dwProcessId; }
    DWORD ThreadId() const { return info_.dwThreadId; }
    bool Started() const { return info_.hProcess != nullptr; }

    // The visible top-level window with caption `caption`, or of class
    // "#32770" (a message box) for FindMessageBox; null on time-out.
    HWND FindWindowCaptioned(const std::string& caption, DWORD timeoutMs = 20000) const;
    HWND FindMessageBox(DWORD timeoutMs = 20000) const;
    // Every visible top-level window of the process.
    std::vector<HWND> VisibleWindows() const;

    // The exit code once the process ended, or nothing on time-out.
    std::optional<DWORD> WaitForExit(DWORD timeoutMs = 15000) const;

private:
    PROCESS_INFORMATION info_{};
};

HWND ChildOfClass(HWND parent, const char* windowClass);
std::string ClassOf(HWND window);
// WM_GETTEXT, which answers with an edit control's contents.
std::string TextOf(HWND window);
// A child's window rectangle in its parent's client coordinates.
RECT RectInParent(HWND child);
// The font and icons of a window, read inside its process by the window
// probe (VARNHOLT_WINDOW_PROBE_DLL).
std::optional<ProbeResult> Probe(HWND window);

// The window that has the keyboard focus in a thread.
HWND FocusOf(DWORD threadId);
bool MakeForeground(HWND window);

// Real input, through the system's input queue.
void ClickCentre(HWND window);
void PressKey(WORD virtualKey, WORD modifier = 0);
void TypeText(const std::string& lowercaseLetters);

struct MessageBoxContent {
    std::string caption;
    std::string text;
};
MessageBoxContent ReadMessageBox(HWND box);
void PressOk(HWND box);

// Runs a console program (with `environment` added to its environment)
// and returns what it wrote to standard output; `exitCode` receives its exit
// code, or stays unset when it did not end within 10 seconds.
std::string OutputOf(const std::string& exe, const Environment& environment = {},
                     std::optional<DWORD>* exitCode = nullptr);

// `text` cut at each `separator`; a text that ends with one ends the list.
std::vector<std::string> SplitLines(const std::string& text, const std::string& separator);

// Saves the screen's pixels under `window` as a PNG file.
bool SaveScreenshot(HWND window, const std::string& path);

}  // namespace e2e

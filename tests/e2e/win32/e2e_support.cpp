/*
 * Starts programs, finds and drives their windows from outside and reads back what they show.
 * Whatever another process does later is awaited by polling: window searches, text reads, the
 * probe and focus changes go through WaitUntil, which scales its limit, so callers pass plain
 * milliseconds. Keyboard input goes to the foreground window and clicks to whatever lies at the
 * point, so a test brings its window forward first. Process and OutputOf give a child its
 * variables by changing this process's own environment around CreateProcessA, so programs must not
 * be started from several threads at once.
 */
#include "e2e_support.h"

#include "icon/png_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>


namespace e2e {
namespace {

struct WindowSearch {
    DWORD processId;
    std::function<bool(HWND)> accept;
    std::vector<HWND> found;
};

// A named CALLBACK function: a lambda does not convert to the stdcall
// WNDENUMPROC of 32-bit Windows.
BOOL CALLBACK CollectWindow(HWND window, LPARAM data) {
    // The search lives on the stack of TopLevelWindows; the pointer holds because EnumWindows
    // returns only after its last callback.
    auto& s = *reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // The predicate runs last because it may read a window's text, which can wait long on a busy
    // thread; windows of other processes are never asked.
    if (owner == s.processId && IsWindowVisible(window) && s.accept(window)) s.found.push_back(window);
    return TRUE;
}

std::vector<HWND> TopLevelWindows(DWORD processId, const std::function<bool(HWND)>& accept) {
    WindowSearch search{processId, accept, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Lists the windows anew in each round and takes the first match. A predicate that itself waits,
// as TextOf can, may make the search outlast `timeoutMs`.
HWND WaitForWindow(DWORD processId, const std::function<bool(HWND)>& accept, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            const auto windows = TopLevelWindows(processId, accept);
            found = windows.empty() ? nullptr : windows.front();
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

// One SendInput call inserts the events in a row, so the user's or another program's input cannot
// get between a press and its release.
void SendInputs(std::vector<INPUT> inputs) {
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

INPUT Key(WORD virtualKey, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    // Without KEYEVENTF_SCANCODE the virtual key decides; the scan code only completes the message
    // for a receiver that looks at it.
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

// A pixel position as SendInput's absolute mouse coordinates: 0 to 65535
// across the primary screen, rounded up so that mapping it back to pixels
// gives the same pixel.
LONG AbsoluteCoordinate(int pixel, int screenSize) {
    if (screenSize <= 0) return 0;
    // Pixel 100 of 1920 becomes 3414, which maps back to 100.02; rounded down, 3413 would map to
    // 99.99 and so to pixel 99. The product needs 64 bits from pixel 32768 on.
    const long long scaled = (static_cast<long long>(pixel) * 65536 + screenSize - 1) / screenSize;
    // A pixel equal to the screen size would give 65536, one beyond the range. Points off the
    // primary screen end up at its edge.
    return static_cast<LONG>(std::clamp(scaled, 0LL, 65535LL));
}

// Sets variables for the programs started while it lives (a child inherits
// the environment as it is while it starts).
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const Environment& environment) : environment_(environment) {
        for (const auto& [name, value] : environment_) SetEnvironmentVariableA(name.c_str(), value.c_str());
    }
    ~ScopedEnvironment() {
        // A null value deletes the variable, so a name given here ends up unset, whatever it held
        // before.
        for (const auto& [name, value] : environment_) SetEnvironmentVariableA(name.c_str(), nullptr);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Refers to the caller's list, which must outlive this object because the destructor walks it
    // again.
    const Environment& environment_;
};

}  // namespace

// "/build/a.exe" becomes "Z:\build\a.exe"; a path that has a drive letter only gets its slashes
// turned. An unset variable gives an empty string.
std::string PathFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return {};
    std::string path = value;
    if (!path.empty() && path.front() == '/') path = "Z:" + path;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

DWORD Scaled(DWORD milliseconds) {
    // Read once, at the first call; later changes of the variable have no effect. Text that is no
    // number, zero and negative values all count as 1.
    static const DWORD scale = [] {
        const char* value = std::getenv("VARNHOLT_TEST_TIME_SCALE");
        const long parsed = value != nullptr ? std::strtol(value, nullptr, 10) : 1;
        return parsed >= 1 ? static_cast<DWORD>(parsed) : DWORD{1};
    }();
    return milliseconds * scale;
}

// The condition is tested before the clock, so it runs at least once even with a limit of 0, and
// once more after the last sleep. The limit does not interrupt a condition that is itself slow.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + Scaled(timeoutMs);
    for (;;) {
        if (condition()) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(20);
    }
}

Process::Process(const std::string& exe, int showCommand, const Environment& environment) {
    const ScopedEnvironment scoped(environment);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Zero is SW_HIDE, a real show command, so only a negative value can stand for none.
    if (showCommand >= 0) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = static_cast<WORD>(showCommand);
    }
    std::string commandLine = "\"" + exe + "\"";
    if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info_)) {
        // Started and the destructor tell a failed start by the null process handle.
        info_ = {};
    }
}

Process::~Process() {
    if (info_.hProcess == nullptr) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(info_.hProcess, 1);
        // TerminateProcess only begins the end; the wait keeps the old windows from being around
        // when the next test looks for its own.
        WaitForSingleObject(info_.hProcess, Scaled(5000));
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
}

HWND Process::FindWindowCaptioned(const std::string& caption, DWORD timeoutMs) const {
    // A message box can carry the same caption as the form, so dialogs are left out by class.
    return WaitForWindow(
        Id(), [&](HWND w) { return ClassOf(w) != "#32770" && TextOf(w) == caption; }, timeoutMs);
}

HWND Process::FindMessageBox(DWORD timeoutMs) const {
    return WaitForWindow(Id(), [](HWND w) { return ClassOf(w) == "#32770"; }, timeoutMs);
}

std::vector<HWND> Process::VisibleWindows() const {
    return TopLevelWindows(Id(), [](HWND) { return true; });
}

std::optional<DWORD> Process::WaitForExit(DWORD timeoutMs) const {
    // Asked earlier, GetExitCodeProcess would report STILL_ACTIVE (259) as if it were a code. A
    // failed wait, as on a program that never started, also gives nothing.
    if (WaitForSingleObject(info_.hProcess, Scaled(timeoutMs)) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
}

HWND ChildOfClass(HWND parent, const char* windowClass) {
    // Looks at direct children only and returns the first one; a null parent would search the
    // desktop's top-level windows instead.
    return FindWindowExA(parent, nullptr, windowClass, nullptr);
}

std::string ClassOf(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string TextOf(HWND window) {
    // A thread that has been busy for seconds (a new message box under
    // emulation) counts as hung and is not asked: ask again until it
    // answers or the window is gone, instead of reading no text.
    const auto ask = [&](UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR& answer) {
        return WaitUntil([&] {
            return SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &answer) != 0 ||
                   !IsWindow(window);
        });
    };
    DWORD_PTR length = 0;
    if (!ask(WM_GETTEXTLENGTH, 0, 0, length)) return {};
    // The buffer size in WM_GETTEXT counts the terminating null, the answer does not: "Start"
    // needs 6 characters and reports 5, and the resize below drops the null.
    std::string text(length + 1, '\0');
    DWORD_PTR copied = 0;
    ask(WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), copied);
    text.resize(std::min<std::size_t>(copied, length));
    return text;
}

RECT RectInParent(HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    // Treats the rectangle as two points. With the parent's client area at (195, 130) on the
    // screen, a child at (203, 138) comes out at (8, 8).
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::optional<ProbeResult> Probe(HWND window) {
    // Loaded once and kept, since each later call hooks with the same module.
    static const HMODULE probe = LoadLibraryA(PathFromEnvironment("VARNHOLT_WINDOW_PROBE_DLL").c_str());
    // Through void*: a FARPROC has no parameters.
    const auto hookProc = probe != nullptr ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(
                                                 GetProcAddress(probe, kProbeHookName)))
                                           : nullptr;
    if (hookProc == nullptr) return std::nullopt;

    HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(ProbeResult), kProbeMapping);
    auto* shared = static_cast<ProbeResult*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ProbeResult)));
    std::optional<ProbeResult> result;
    if (shared != nullptr) {
        volatile LONG& done = shared->done;
        // Cleared before the hook exists, so that a result left from an earlier probe is not taken
        // for this one.
        done = 0;
        HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, hookProc, probe, GetWindowThreadProcessId(window, nullptr));
        // A WH_GETMESSAGE hook runs only when the thread fetches a message; this post makes sure
        // that there is one. The registered number is the same in every process.
        PostMessageA(window, RegisterWindowMessageA(kProbeMessage), 0, 0);
        if (hook != nullptr && WaitUntil([&] { return done != 0; }, 10000)) {
            // Keeps the fields from being read ahead of the flag that announces them.
            MemoryBarrier();
            result = *shared;
        }
        if (hook != nullptr) UnhookWindowsHookEx(hook);
        UnmapViewOfFile(shared);
    }
    CloseHandle(mapping);
    return result;
}

HWND FocusOf(DWORD threadId) {
    // GetFocus knows only the calling thread's own input queue, so another process's focus has to
    // be asked for this way.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(threadId, &info)) return nullptr;
    return info.hwndFocus;
}

bool MakeForeground(HWND window) {
    if (GetForegroundWindow() == window) return true;
    SetForegroundWindow(window);
    // The system may refuse the request or carry it out later, so the outcome is polled instead of
    // taken from SetForegroundWindow.
    return WaitUntil([&] { return GetForegroundWindow() == window; }, 5000);
}

void ClickCentre(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    const int x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
    SetCursorPos(x, y);
    // Each event carries the position itself: a busy display may not have
    // moved the pointer yet when the button events arrive, and a press
    // without one would land where the pointer was before.
    INPUT down{};
    down.type = INPUT_MOUSE;
    down.mi.dx = AbsoluteCoordinate(x, GetSystemMetrics(SM_CXSCREEN));
    down.mi.dy = AbsoluteCoordinate(y, GetSystemMetrics(SM_CYSCREEN));
    down.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTDOWN;
    INPUT up = down;
    up.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTUP;
    SendInputs({down, up});
}

// The modifier goes down first and up last, so it is held during the whole key press and does not
// stay down for the next one.
void PressKey(WORD virtualKey, WORD modifier) {
    std::vector<INPUT> inputs;
    if (modifier != 0) inputs.push_back(Key(modifier, false));
    inputs.push_back(Key(virtualKey, false));
    inputs.push_back(Key(virtualKey, true));
    if (modifier != 0) inputs.push_back(Key(modifier, true));
    SendInputs(inputs);
}

void TypeText(const std::string& lowercaseLetters) {
    // A letter's virtual key is its capital's ASCII code: 'c' gives 67, 'C'. Only a to z work; '1'
    // would give 17, which is VK_CONTROL.
    for (char c : lowercaseLetters) PressKey(static_cast<WORD>(c - 'a' + 'A'));
}

MessageBoxContent ReadMessageBox(HWND box) {
    MessageBoxContent content{TextOf(box), {}};
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        // The box's icon is a Static too. SS_ICON is a value in the type field, not a bit of its
        // own, hence the mask before comparing.
        if (ClassOf(child) == "Static" && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
            content.text += TextOf(child);
        }
    }
    return content;
}

// Posted, not sent, so the call returns at once; the box may still be there, and callers wait for
// what follows.
void PressOk(HWND box) { PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0); }

std::string OutputOf(const std::string& exe, const Environment& environment, std::optional<DWORD>* exitCode) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return {};
    // Only the write end is for the child; the read end stays in this process.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    // STARTF_USESTDHANDLES replaces all three handles, so the two that are not redirected must be
    // passed on explicitly.
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION info{};
    std::string commandLine = "\"" + exe + "\"";
    BOOL started = FALSE;
    {
        const ScopedEnvironment scoped(environment);
        started = CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                 &startup, &info);
    }
    // While this process held a write end, the pipe would never report its end and the read loop
    // would not finish.
    CloseHandle(writeEnd);
    std::string output;
    if (started) {
        // Reads to the end before waiting for the exit: a child that fills the pipe blocks until
        // someone reads, so waiting first could stall both.
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
        DWORD code = 0;
        if (WaitForSingleObject(info.hProcess, Scaled(10000)) == WAIT_OBJECT_0 &&
            GetExitCodeProcess(info.hProcess, &code) && exitCode != nullptr) {
            *exitCode = code;
        }
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    CloseHandle(readEnd);
    return output;
}

std::vector<std::string> SplitLines(const std::string& text, const std::string& separator) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "a\n\nb\n" cut at "\n" gives "a", "" and "b"; empty text gives no lines. `separator` must
    // not be empty, or `start` would never advance.
    while (start < text.size()) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + separator.size();
    }
    return lines;
}

bool SaveScreenshot(HWND window, const std::string& path) {
    RECT rect{};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return false;

    BITMAPINFO bitmapInfo{};
    bitmapInfo.bmiHeader.biSize = sizeof bitmapInfo.bmiHeader;
    bitmapInfo.bmiHeader.biWidth = width;
    bitmapInfo.bmiHeader.biHeight = -height;  // top row first
    bitmapInfo.bmiHeader.biPlanes = 1;
    // Rows of 32-bit pixels need no padding, so the loop below can walk the whole picture as one
    // array.
    bitmapInfo.bmiHeader.biBitCount = 32;
    bitmapInfo.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &bitmapInfo, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    const BOOL copied = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    // GDI may batch drawing calls; the flush completes the copy before the bits are read directly.
    GdiFlush();

    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(height) * width * 3);
    const auto* pixels = static_cast<const std::uint8_t*>(bits);
    for (std::size_t i = 0; i < static_cast<std::size_t>(height) * width; ++i) {
        const std::uint8_t* bgra = pixels + i * 4;
        rgb.insert(rgb.end(), {bgra[2], bgra[1], bgra[0]});
    }
    // A bitmap cannot be deleted while it is selected into a device context.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!copied) return false;

    const std::vector<std::uint8_t> png = varnholt::png::Encode(width, height, varnholt::png::Channels::Rgb, rgb.data());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose comes first so that the file is closed even after a short write; it also reports
    // errors in writing out buffered data.
    return std::fclose(file) == 0 && written;
}

}  // namespace e2e

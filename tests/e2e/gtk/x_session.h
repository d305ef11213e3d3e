// A virtual X display of the test's own (Xvfb), the programs started on it,
// and what a person does there: mouse clicks and key presses (xdotool), the
// clipboard (xclip), and what a window manager does: focusing and closing
// windows (Xlib).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _XDisplay Display;

namespace e2e {

using Seconds = std::chrono::duration<double>;

// A program started with the test's environment plus `env`.
class Process {
public:
    Process(const std::string& path, const std::vector<std::pair<std::string, std::string>>& env);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The exit code, or nullopt if the program is still running after
    // `timeout` (it is then killed) or ended by a signal.
    std::optional<int> WaitForExit(Seconds timeout);
    std::string Stderr() const;

private:
    pid_t pid_ = -1;
    std::string stderrPath_;
};

// Runs a shell command; returns its standard output and sets `status` to its
// exit status.
// `text` as one word for the shell.
std::string Quoted(const std::string& text);

std::string Output(const std::string& command, int* status = nullptr);

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

using WindowId = unsigned long;

class XSession {
public:
    XSession() = default;
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Starts Xvfb and connects; on failure returns why.
    std::optional<std::string> Start();

    // The shown top-level window titled exactly `title`, waiting for it.
    std::optional<WindowId> WaitForWindow(const std::string& title, Seconds timeout = Seconds(30));
    bool WaitUntilGone(WindowId window, Seconds timeout = Seconds(30));
    // Titles of the shown top-level windows.
    std::vector<std::string> WindowTitles();

    // Position on the screen and size of the window's client area.
    Rect Geometry(WindowId window);
    // Minimum and maximum size the window asks the window manager for.
    std::pair<Rect, Rect> SizeLimits(WindowId window);
    std::optional<WindowId> TransientFor(WindowId window);
    bool HasProperty(WindowId window, const char* name);

    // As a window manager does: gives the window the keyboard focus, and
    // asks it to close (WM_DELETE_WINDOW).
    void Focus(WindowId window);
    void Close(WindowId window);

    // A person's input, at screen coordinates.
    void Click(int x, int y);
    void Keys(const std::string& keys);
    void Type(const std::string& text);

    // Presses `keys` that copy something and returns the clipboard once it
    // has changed, or nullopt if nothing was copied within `timeout`.
    std::optional<std::string> Copy(const std::string& keys, Seconds timeout = Seconds(20));

    // A screenshot of the whole screen.
    bool Screenshot(const std::string& path);

private:
    std::vector<std::pair<WindowId, std::string>> ShownWindows();

    pid_t xvfb_ = -1;
    Display* display_ = nullptr;
};

}  // namespace e2e

/*
 * Runs programs on a private Xvfb display, sends them input through the shell tools xdotool and
 * xclip, and reads their windows back through an Xlib connection. XSession::Start has to succeed
 * before the other session calls, which use the connection it opens. It also puts the new display
 * into this process's DISPLAY, from where the shell tools and later Process objects inherit it.
 * The programs react in their own time, so the waiting calls poll until a deadline. Failures come
 * back as nullopt, false or a reason, or as a line on stderr, and the calling test judges them.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The interval between two looks in the polling loops, so that waiting does not keep a processor
// busy.
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

// A window listed a moment ago may be gone by the time it is asked about
// (a dialog that closes, a window being replaced): the call then fails and
// the window counts as not shown, instead of Xlib's default handler ending
// the test program. Other errors are said and go on the same way.
int OnXError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow) return 0;
    char text[256] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "X error in request %d: %s\n", error->request_code, text);
    return 0;
}

// A failing command is only reported on stderr; the caller goes on and sees the effect in what it
// reads next.
void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "command failed: %s\n", command.c_str());
}

}  // namespace

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes, so each one closes the word, adds an
    // escaped quote and opens it again: a'b becomes 'a'\''b'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Builds the child's environment from this process's at the moment of the call, with `env` taking
// precedence. A name given with an empty value is removed, not set to empty: {"WAYLAND_DISPLAY",
// ""} starts the program without that variable.
Process::Process(const std::string& path, const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // The "=" belongs to the comparison: without it, DISPLAY would also drop a variable such
        // as DISPLAY_NUMBER.
        for (const auto& [name, value] : env) replaced = replaced || entry.rfind(name + "=", 0) == 0;
        if (!replaced) entries.push_back(entry);
    }
    for (const auto& [name, value] : env) {
        if (!value.empty()) entries.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    // These pointers lead into the strings of `entries`, which must stay unchanged until the
    // program is spawned.
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Stderr goes to a file, not a pipe: the program cannot block on a full pipe, and Stderr() can
    // read what is there while it still runs.
    char stderrTemplate[] = "/tmp/varnholt-e2e-stderr-XXXXXX";
    const int stderrFd = mkstemp(stderrTemplate);
    stderrPath_ = stderrTemplate;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    // A program that could not be started leaves pid_ at -1, which makes WaitForExit return
    // nullopt and the destructor send no signal.
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(stderrFd);
}

Process::~Process() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::remove(stderrPath_.c_str());
}

// Once the child is reaped, pid_ becomes -1, because the system may give the number to another
// process that the destructor would then kill. A second call therefore returns nullopt, not the
// exit code again.
std::optional<int> Process::WaitForExit(Seconds timeout) {
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    // With WNOHANG, waitpid returns 0 as long as the child runs.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return std::nullopt;
        }
        Pause();
    }
    pid_ = -1;
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

std::string Process::Stderr() const {
    std::ifstream file(stderrPath_);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Reads to the end of the output before pclose collects the exit status. `status` is -1 when the
// shell cannot be started or is ended by a signal. The command's stderr is included only if the
// command itself redirects it.
std::string Output(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (status != nullptr) *status = -1;
        return output;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int result = pclose(pipe);
    if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

XSession::~XSession() {
    // The connection is closed while the server still runs; Xlib's default reaction to a lost
    // server is to end the process.
    if (display_ != nullptr) XCloseDisplay(display_);
    if (xvfb_ > 0) {
        kill(xvfb_, SIGTERM);
        waitpid(xvfb_, nullptr, 0);
    }
}

std::optional<std::string> XSession::Start() {
    for (const char* tool : {"xdotool", "xclip"}) {
        int status = 0;
        Output(std::string("command -v ") + tool + " >/dev/null", &status);
        if (status != 0) return std::string(tool) + " is not installed";
    }
    // Xvfb picks a free display itself and writes its number to the pipe.
    int fds[2];
    if (pipe(fds) != 0) return std::string("no pipe");
    // The pipe's write end is not close-on-exec, so Xvfb inherits it under this same number.
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned =
        posix_spawnp(&xvfb_, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy closed, Xvfb holds the write end, and the read loop below meets the end of
    // the pipe if Xvfb exits without writing a number.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        xvfb_ = -1;
        return std::string("Xvfb cannot be started: ") + std::strerror(spawned);
    }
    // Collects the digits up to the line break, waiting up to 20 seconds for each character:
    // "99\n" gives the display ":99".
    std::string number;
    pollfd reader{fds[0], POLLIN, 0};
    char c;
    while (poll(&reader, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return std::string("Xvfb did not start a display");
    const std::string name = ":" + number;
    setenv("DISPLAY", name.c_str(), 1);
    display_ = XOpenDisplay(name.c_str());
    if (display_ == nullptr) return "cannot connect to Xvfb at " + name;
    XSetErrorHandler(OnXError);
    return std::nullopt;
}

std::vector<std::pair<WindowId, std::string>> XSession::ShownWindows() {
    std::vector<std::pair<WindowId, std::string>> shown;
    XSync(display_, False);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    // Without a window manager no frames are put around windows, so the top-level windows are
    // direct children of the root.
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return shown;
    const Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        std::string title;
        // The length counts 32-bit units, so up to 4096 bytes of title are read. A window without
        // a UTF-8 _NET_WM_NAME is still listed, with an empty title.
        if (XGetWindowProperty(display_, children[i], netName, 0, 1024, False, utf8, &type, &format, &items, &after,
                               &data) == Success &&
            data != nullptr) {
            title.assign(reinterpret_cast<char*>(data), items);
        }
        if (data != nullptr) XFree(data);
        shown.emplace_back(children[i], title);
    }
    if (children != nullptr) XFree(children);
    return shown;
}

std::vector<std::string> XSession::WindowTitles() {
    std::vector<std::string> titles;
    for (const auto& [window, title] : ShownWindows()) titles.push_back(title);
    return titles;
}

std::optional<WindowId> XSession::WaitForWindow(const std::string& title, Seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    do {
        for (const auto& [window, shownTitle] : ShownWindows()) {
            if (shownTitle == title) return window;
        }
        Pause();
    } while (Clock::now() < deadline);
    return std::nullopt;
}

// Hidden counts as gone too, since ShownWindows lists only viewable windows.
bool XSession::WaitUntilGone(WindowId window, Seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    do {
        bool shown = false;
        for (const auto& entry : ShownWindows()) shown = shown || entry.first == window;
        if (!shown) return true;
        Pause();
    } while (Clock::now() < deadline);
    return false;
}

Rect XSession::Geometry(WindowId window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    Rect rect;
    Window child;
    // The attributes give a position relative to the parent window; translating the window's own
    // origin gives screen coordinates, which Click needs.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &rect.x, &rect.y, &child);
    rect.width = attributes.width;
    rect.height = attributes.height;
    return rect;
}

std::pair<Rect, Rect> XSession::SizeLimits(WindowId window) {
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(display_, window, &hints, &supplied);
    Rect minimum, maximum;
    // A limit the window does not state stays an all-zero Rect.
    if (hints.flags & PMinSize) minimum = {0, 0, hints.min_width, hints.min_height};
    if (hints.flags & PMaxSize) maximum = {0, 0, hints.max_width, hints.max_height};
    return {minimum, maximum};
}

std::optional<WindowId> XSession::TransientFor(WindowId window) {
    Window owner = 0;
    if (!XGetTransientForHint(display_, window, &owner)) return std::nullopt;
    return owner;
}

bool XSession::HasProperty(WindowId window, const char* name) {
    Atom type = None;
    int format;
    unsigned long items = 0, after;
    unsigned char* data = nullptr;
    // One unit of data is enough to tell that the property exists and is not empty.
    XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 1, False, AnyPropertyType, &type,
                       &format, &items, &after, &data);
    if (data != nullptr) XFree(data);
    return type != None && items > 0;
}

void XSession::Focus(WindowId window) {
    XRaiseWindow(display_, window);
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    // Waits until the server has handled the focus change, because xdotool sends its keys over
    // another connection and they go to whichever window has the focus.
    XSync(display_, False);
}

void XSession::Close(WindowId window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. That program
    // closes the window itself, so it can still end normally with its own exit code.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

void XSession::Click(int x, int y) {
    // No --sync: xdotool would wait for a move that does not happen when the
    // pointer is there already. The server handles the move before the click.
    Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

// `keys` is left unquoted so that the shell splits it: "Tab Return" is two key presses, one after
// the other.
void XSession::Keys(const std::string& keys) { Run("xdotool key --delay 20 " + keys); }

void XSession::Type(const std::string& text) { Run("xdotool type --delay 20 " + Quoted(text)); }

std::optional<std::string> XSession::Copy(const std::string& keys, Seconds timeout) {
    // The clipboard first holds a marker, so that a change shows the copy
    // has arrived. xclip keeps serving it until another program takes over.
    static const std::string marker = "<nothing copied yet>";
    auto clipboard = [] {
        int status = 0;
        std::string text = Output("xclip -o -selection clipboard 2>/dev/null", &status);
        return status == 0 ? std::optional<std::string>(text) : std::nullopt;
    };
    Run("printf %s " + Quoted(marker) + " | xclip -selection clipboard -i >/dev/null 2>&1");
    // xclip's background process may take the clipboard a moment later.
    const auto markerDeadline = Clock::now() + Seconds(10);
    while (clipboard() != marker && Clock::now() < markerDeadline) Pause();
    // The keys come only after the wait for the marker; a marker arriving late would overwrite the
    // copied text.
    Keys(keys);
    const auto deadline = Clock::now() + timeout;
    do {
        // An unreadable clipboard means looking again, while an empty text that was read counts as
        // a copy.
        if (const auto text = clipboard(); text && *text != marker) return text;
        Pause();
    } while (Clock::now() < deadline);
    return std::nullopt;
}

bool XSession::Screenshot(const std::string& path) {
    int status = 0;
    Output("import -window root " + Quoted(path) + " 2>/dev/null", &status);
    return status == 0;
}

}  // namespace e2e

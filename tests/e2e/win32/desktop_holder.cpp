// Keeps a Wine prefix's desktop open for a run of the window tests. Wine
// ends the desktop's process about a second after the last program on it
// ends, and the next program that makes a window starts it again; on a
// loaded machine the gap between two tests is longer than that second, and
// a test whose program has to start the desktop can get no window at all.
// This program makes one hidden window, says "ready" on standard output
// once it has it, and then waits for messages until the prefix's server is
// ended (hold-desktop.sh starts it, wine-prefix.sh shutdown ends it).
#include <windows.h>

#include <cstdio>

int main() {
    const HWND window = CreateWindowExA(0, "STATIC", "Varnholt test desktop holder", WS_POPUP, 0, 0, 1, 1, nullptr,
                                        nullptr, GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) {
        std::printf("no window can be made (error %lu)\n", GetLastError());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}

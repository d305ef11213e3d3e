/*
 * Answers a probe message from within the thread that owns the window. The hook watches messages
 * as they leave the queue, queries the window with SendMessageA and copies one ProbeResult into
 * shared memory. That mapping must exist beforehand, as it is only opened here; otherwise the
 * answers are dropped.
 */
#include "window_probe.h"

#include <commctrl.h>

#include <cstring>

namespace {

SIZE IconSize(HWND window, WPARAM which) {
    SIZE size{};
    ICONINFO info{};
    const auto icon = reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, which, 0));
    if (icon == nullptr || !GetIconInfo(icon, &info)) return size;
    BITMAP mask{};
    GetObjectA(info.hbmMask, sizeof mask, &mask);
    // An icon without a colour bitmap stacks two masks in one bitmap, so a 32x64 mask means a
    // 32x32 icon.
    size = {mask.bmWidth, info.hbmColor != nullptr ? mask.bmHeight : mask.bmHeight / 2};
    // GetIconInfo creates both bitmaps for the caller, who must delete them.
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return size;
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK WindowProbeHook(int code, WPARAM wParam, LPARAM lParam) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    // PM_REMOVE skips messages that are merely peeked at, which would otherwise be answered twice.
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == RegisterWindowMessageA(kProbeMessage)) {
        ProbeResult result{};
        const auto font = reinterpret_cast<HFONT>(SendMessageA(msg->hwnd, WM_GETFONT, 0, 0));
        result.hasFont = font != nullptr && GetObjectA(font, sizeof result.font, &result.font) != 0;
        result.bigIcon = IconSize(msg->hwnd, ICON_BIG);
        result.smallIcon = IconSize(msg->hwnd, ICON_SMALL);
        SIZE ideal{};
        result.commonControls6 = SendMessageA(msg->hwnd, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)) != 0;
        result.done = 1;
        if (HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, kProbeMapping)) {
            if (void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof result)) {
                std::memcpy(view, &result, sizeof result);
                UnmapViewOfFile(view);
            }
            CloseHandle(mapping);
        }
        // The window then receives a message that does nothing.
        msg->message = WM_NULL;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

/*
 * Implements the class library's forms, buttons and memos as native windows, each owned by a peer
 * object. A form's peer must exist before those of its controls, which look it up, create child
 * windows in it and join its list in tab order; it must also outlive them, because they leave that
 * list when destroyed. The message loop offers each key press to the form's peer first and
 * dispatches what is left to FormWindowProc, which finds the peer through the window's user data.
 * Both run their work inside Guard, so exceptions stop there.
 */
#include "ui/win32/win32_backend.h"

// After the class library's headers (through the one above): <windows.h>
// defines some of their names, such as DEFAULT_CHARSET, as macros.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/core/forms.h"
#include "ui/core/stdctrls.h"
#include "base/exception.h"

namespace ui::win32 {
namespace {

constexpr char kFormClassName[] = "TForm";

// A text that the text box cannot take whole.
constexpr char kMemoCapacityExceeded[] = "Text exceeds memo capacity";

// A null name yields the executable's own module, which is where the icon and form resources are
// looked up.
HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

// Runs `action` as a window procedure or the message loop must: no failure
// may travel through the system's code back to its caller.
template <typename Action>
void Guard(Action&& action) noexcept {
    // With an application object, failures are its business; without one they are swallowed below.
    // Because of noexcept, an exception that Guarded itself let out would end the program.
    if (Application != nullptr) {
        Application->Guarded(action);
        return;
    }
    try {
        action();
    } catch (...) {
    }
}

// Turns a system error code into text that fits inside a sentence: "Access is denied.\r\n" becomes
// "Access is denied". A code without a message gives its number, such as "error 1400".
std::string SystemMessage(DWORD code) {
    char* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores a new buffer's address in `buffer`, hence the cast,
    // and the buffer must go back through LocalFree. IGNORE_INSERTS leaves placeholders such as %1
    // alone, as no arguments are passed.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = length != 0 ? std::string(buffer, length) : "error " + std::to_string(code);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

// Takes the error code as a parameter so that the caller can read it before clean-up calls
// overwrite the thread's last error.
[[noreturn]] void ThrowWindowFailure(const std::string& what, DWORD error) {
    throw Exception("Error creating window " + what + ": " + SystemMessage(error));
}

// Gives a system colour index, not a colour: callers pass it on to GetSysColor or
// GetSysColorBrush. A value outside the cases counts as the window colour.
int SystemColor(TColor color) {
    switch (color) {
        case TColor::clBtnFace: return COLOR_BTNFACE;
        case TColor::clWindow: return COLOR_WINDOW;
        case TColor::clWindowText: return COLOR_WINDOWTEXT;
    }
    return COLOR_WINDOW;
}

// The caller owns the font and must delete it. CreateFontA takes a negative height as the
// character height and a positive one as the cell height, so the sign of font.Height matters.
HFONT CreateNativeFont(const TFont& font) {
    return CreateFontA(font.Height, 0, 0, 0, (font.Style & fsBold) != 0 ? FW_BOLD : FW_NORMAL,
                       (font.Style & fsItalic) != 0, (font.Style & fsUnderline) != 0,
                       (font.Style & fsStrikeOut) != 0, static_cast<BYTE>(font.Charset), OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font.Name.c_str());
}

// Holds the screen's device context for one scope. Copying is disabled because two copies would
// release the same context twice.
class ScreenDC {
public:
    ScreenDC() : dc_(GetDC(nullptr)) {}
    ~ScreenDC() { ReleaseDC(nullptr, dc_); }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

// Declared ahead because FormClass registers it, while its definition needs the complete
// Win32FormPeer.
LRESULT CALLBACK FormWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The program's icon in the system's big or small size, or the system's
// application icon when the program has none. Loaded once and kept.
HICON ProgramIcon(bool small) {
    // The image is scaled to the metric's size. The fallback is a shared system icon, which must
    // not be destroyed; keeping either kind for the life of the process means no caller has to
    // tell them apart.
    static const auto load = [](int metric) {
        const int size = GetSystemMetrics(metric);
        auto icon = static_cast<HICON>(LoadImageA(Instance(), "MAINICON", IMAGE_ICON, size, size, 0));
        return icon != nullptr ? icon : LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    };
    static const HICON big = load(SM_CXICON);
    static const HICON smallIcon = load(SM_CXSMICON);
    return small ? smallIcon : big;
}

// Registers the window class on the first call and returns the same atom afterwards. A failed
// registration is remembered too, as atom 0, so later calls throw again without another attempt.
// No background brush is set, since the form paints its own in WM_ERASEBKGND.
ATOM FormClass() {
    static const ATOM atom = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = FormWindowProc;
        wc.hInstance = Instance();
        wc.hIcon = ProgramIcon(false);
        wc.hIconSm = ProgramIcon(true);
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.lpszClassName = kFormClassName;
        return RegisterClassExA(&wc);
    }();
    if (atom == 0) throw Exception("Error creating window class " + std::string(kFormClassName));
    return atom;
}

// A control on a form, as the form's keyboard handling sees it.
struct ChildControl {
    // Identifies the entry: lookups and removal go by this handle.
    HWND hwnd;
    TButton* button;  // null for a memo
    TMemo* memo;      // null for a button
};

// Owns a form's window and font, and refers to the form without owning it. The window's user data
// points back here from WM_NCCREATE until WM_NCDESTROY, so the object must stay at one address
// while the window exists.
class Win32FormPeer : public FormPeer {
public:
    explicit Win32FormPeer(TForm& form) : form_(form) {
        DWORD style = WS_CLIPCHILDREN;
        DWORD exStyle = 0;
        switch (form.BorderStyle) {
            case TBorderStyle::bsNone: style |= WS_POPUP; break;
            case TBorderStyle::bsSingle: style |= WS_CAPTION; break;
            case TBorderStyle::bsSizeable: style |= WS_CAPTION | WS_THICKFRAME; break;
            case TBorderStyle::bsDialog:
                style |= WS_CAPTION;
                exStyle |= WS_EX_DLGMODALFRAME;
                break;
        }
        // The boxes depend on the system menu, because Windows shows them only beside it. A
        // sizeable form with biSystemMenu and biMinimize thus gets WS_CAPTION, WS_THICKFRAME,
        // WS_SYSMENU and WS_MINIMIZEBOX.
        if (form.BorderStyle != TBorderStyle::bsNone && (form.BorderIcons & biSystemMenu) != 0) {
            style |= WS_SYSMENU;
            // A dialog frame has no minimise or maximise box.
            if (form.BorderStyle != TBorderStyle::bsDialog) {
                if ((form.BorderIcons & biMinimize) != 0) style |= WS_MINIMIZEBOX;
                if ((form.BorderIcons & biMaximize) != 0) style |= WS_MAXIMIZEBOX;
            }
            // Windows does not show the help button together with a minimise or maximise box, so
            // those win.
            if ((form.BorderIcons & biHelp) != 0 && (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) == 0) {
                exStyle |= WS_EX_CONTEXTHELP;
            }
        }

        // The form states its client size, but CreateWindowExA wants the outer size. With borders
        // of 8 and a top of 31, a client area of 400 by 300 becomes the rectangle (-8, -31, 408,
        // 308), so the window is 416 by 339.
        RECT frame{0, 0, form.ClientWidth, form.ClientHeight};
        AdjustWindowRectEx(&frame, style, FALSE, exStyle);
        background_ = GetSysColorBrush(SystemColor(form.Color));
        font_ = CreateNativeFont(form.Font);
        // Messages arrive before this call returns, so the brush and font are set first and `this`
        // travels along for WM_NCCREATE to attach. Without WS_VISIBLE the window stays hidden
        // until it is shown explicitly.
        hwnd_ = CreateWindowExA(exStyle, MAKEINTATOM(FormClass()), form.Caption.c_str(), style, form.Left, form.Top,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, Instance(),
                                this);
        if (hwnd_ == nullptr) {
            // Read before DeleteObject, which may change it. The font is freed here because a
            // destructor does not run for an object whose constructor throws.
            const DWORD error = GetLastError();
            DeleteObject(font_);
            ThrowWindowFailure(form.Name(), error);
        }
        SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ProgramIcon(false)));
        SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ProgramIcon(true)));
    }

    ~Win32FormPeer() override {
        // Destroying the window sends WM_NCDESTROY, which detaches this peer. If the system has
        // already destroyed the window, the handle is null and nothing is destroyed twice. The
        // font goes last, since the controls use it until then.
        if (hwnd_ != nullptr) DestroyWindow(hwnd_);
        if (font_ != nullptr) DeleteObject(font_);
    }

    HWND Handle() const { return hwnd_; }
    HFONT Font() const { return font_; }

    // Checks the window class before reading the user data, because in a window of another class,
    // such as a message box, that value is not a peer. Gives null for those, for a null handle and
    // for a detached form.
    static Win32FormPeer* FromHandle(HWND hwnd) {
        if (hwnd == nullptr || GetClassLongPtrA(hwnd, GCW_ATOM) != FormClass()) return nullptr;
        return reinterpret_cast<Win32FormPeer*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    }

    // Controls are added in tab order.
    void AddControl(const ChildControl& child) { children_.push_back(child); }
    void RemoveControl(HWND hwnd) {
        children_.erase(std::remove_if(children_.begin(), children_.end(),
                                       [hwnd](const ChildControl& c) { return c.hwnd == hwnd; }),
                        children_.end());
        // Forgotten along with the control, since Windows may give the same handle value to a
        // later window.
        if (lastFocus_ == hwnd) lastFocus_ = nullptr;
    }

    void ShowAsStarted() override {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        GetStartupInfoA(&startup);
        // wShowWindow has meaning only when the flag is set. Requests other than maximised or
        // minimised without activation, SW_HIDE included, end up as a normal window below.
        const int asked = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
        // Started minimised, the window is shown as an inactive icon; its
        // normal placement is still the designed one, which a restore brings back.
        const int command = asked == SW_SHOWMAXIMIZED     ? SW_SHOWMAXIMIZED
                            : asked == SW_SHOWMINNOACTIVE ? SW_SHOWMINNOACTIVE
                                                          : SW_SHOWNORMAL;
        ShowWindow(hwnd_, command);
        // The system may put the launcher's command in place of the first
        // ShowWindow of a process: repeat ours when the state differs.
        const bool shownAsAsked = IsWindowVisible(hwnd_) && (IsIconic(hwnd_) != 0) == (command == SW_SHOWMINNOACTIVE) &&
                                  (IsZoomed(hwnd_) != 0) == (command == SW_SHOWMAXIMIZED);
        if (!shownAsAsked) ShowWindow(hwnd_, command);
        // Paints now instead of waiting for the message loop to reach WM_PAINT.
        UpdateWindow(hwnd_);
    }

    // Keyboard handling of a form before the focused control sees the key:
    // Tab and Shift+Tab move the focus, Enter presses the focused button
    // (or the default one), Esc the cancel button. True when the key was used.
    bool DialogKey(const MSG& msg) {
        const ChildControl* child = ChildOf(msg.hwnd);
        switch (msg.wParam) {
            case VK_TAB:
                // A negative key state means the key is down. Ctrl+Tab and Alt+Tab are not focus
                // moves and pass through.
                if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
                if (child != nullptr && child->memo != nullptr && child->memo->WantTabs) return false;
                FocusNext(child, GetKeyState(VK_SHIFT) < 0);
                return true;
            case VK_RETURN:
                // A focused button takes Enter even when another button is the default one.
                if (child != nullptr && child->button != nullptr) {
                    child->button->Click();
                    return true;
                }
                if (child != nullptr && child->memo != nullptr && child->memo->WantReturns) return false;
                // False when no usable default button exists, so the key then goes on to the
                // focused control.
                return ClickButton([](const TButton& b) { return b.Default; });
            case VK_ESCAPE:
                return ClickButton([](const TButton& b) { return b.Cancel; });
            default:
                return false;
        }
    }

    // Handles a message for an attached window. Cases that return have dealt with it; those that
    // break fall through to the system's default handling.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_CLOSE:
                // Closing the main form ends the program; the window stays
                // until the application object destroys the form.
                if (Application != nullptr && Application->MainForm() == &form_) {
                    Application->Terminate();
                } else {
                    // Another form is only hidden: its window and peer survive, so it can be shown
                    // again.
                    ShowWindow(hwnd_, SW_HIDE);
                }
                return 0;
            case WM_COMMAND:
                // lParam holds the control's handle, and is zero for menus and accelerators.
                // Clicks by mouse or space bar come this way, while Enter is handled in DialogKey.
                if (lParam != 0 && HIWORD(wParam) == BN_CLICKED) {
                    const ChildControl* child = ChildOf(reinterpret_cast<HWND>(lParam));
                    if (child != nullptr && child->button != nullptr) child->button->Click();
                    return 0;
                }
                break;
            case WM_ACTIVATE:
                // On deactivation the focus is still inside the form, so this is the moment to
                // note it. A nonzero high word means the window is minimised, and then no control
                // should get the focus. Returning 0 skips the default handling, which would focus
                // the form itself.
                if (LOWORD(wParam) == WA_INACTIVE) {
                    const HWND focus = GetFocus();
                    if (focus != nullptr && IsChild(hwnd_, focus)) lastFocus_ = focus;
                } else if (HIWORD(wParam) == 0) {
                    RestoreFocus();
                }
                return 0;
            case WM_SETFOCUS:
                // The form itself has no use for the keyboard, so focus that lands on it is passed
                // to a control.
                RestoreFocus();
                return 0;
            case WM_ERASEBKGND: {
                RECT client;
                GetClientRect(hwnd_, &client);
                FillRect(reinterpret_cast<HDC>(wParam), &client, background_);
                // Nonzero tells the system that the background is done. WS_CLIPCHILDREN keeps the
                // fill off the controls.
                return 1;
            }
            case WM_CTLCOLOREDIT:
            // An edit control that is read-only or disabled asks with the STATIC message instead
            // of the EDIT one, so both are needed for a memo to keep its colours.
            case WM_CTLCOLORSTATIC: {
                const ChildControl* child = ChildOf(reinterpret_cast<HWND>(lParam));
                if (child == nullptr || child->memo == nullptr) break;
                const HDC dc = reinterpret_cast<HDC>(wParam);
                // The text colour comes from the form's font and the background from the memo. The
                // brush returned fills the area without text, so it must match the background
                // colour. It belongs to the system and is not deleted.
                SetTextColor(dc, GetSysColor(SystemColor(form_.Font.Color)));
                SetBkColor(dc, GetSysColor(SystemColor(child->memo->Color)));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(SystemColor(child->memo->Color)));
            }
            default:
                break;
        }
        return DefWindowProcA(hwnd_, message, wParam, lParam);
    }

    // Called during window creation, so hwnd_ is valid for the messages that arrive before
    // CreateWindowExA returns.
    void Attach(HWND hwnd) {
        hwnd_ = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // Cuts both directions: later messages no longer reach this object, and the destructor no
    // longer touches the window.
    void Detach() {
        SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
        hwnd_ = nullptr;
    }

private:
    // Also matches a window nested inside a control. The result points into children_ and is valid
    // only until a control is added or removed.
    const ChildControl* ChildOf(HWND hwnd) const {
        for (const auto& child : children_) {
            if (child.hwnd == hwnd || IsChild(child.hwnd, hwnd)) return &child;
        }
        return nullptr;
    }

    // IsWindowVisible also takes the parents into account, so while the form is hidden none of its
    // controls qualifies.
    static bool Focusable(HWND hwnd) {
        return (GetWindowLongA(hwnd, GWL_STYLE) & WS_TABSTOP) != 0 && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd);
    }

    void FocusNext(const ChildControl* from, bool backwards) {
        const int count = static_cast<int>(children_.size());
        if (count == 0) return;
        // Without a starting control, begins one step outside the list so that the first step
        // lands on its end: with 3 controls, forwards starts at 2 and tries 0, backwards starts at
        // 0 and tries 2.
        int at = from != nullptr ? static_cast<int>(from - children_.data()) : (backwards ? 0 : count - 1);
        for (int step = 0; step < count; ++step) {
            // Adding count - 1 steps back without going negative: from 0 of 3, (0 + 2) % 3 is 2.
            // After count steps each control has been tried once, the starting one last; if none
            // can take the focus, it stays put.
            at = (at + (backwards ? count - 1 : 1)) % count;
            if (Focusable(children_[at].hwnd)) {
                SetFocus(children_[at].hwnd);
                return;
            }
        }
    }

    // Focus goes back to the control that had it last, or else to the first
    // in tab order.
    void RestoreFocus() {
        if (lastFocus_ != nullptr && IsWindow(lastFocus_) && Focusable(lastFocus_)) {
            SetFocus(lastFocus_);
            return;
        }
        for (const auto& child : children_) {
            if (Focusable(child.hwnd)) {
                SetFocus(child.hwnd);
                return;
            }
        }
    }

    // Clicks the first button in tab order that matches and is visible and enabled. It returns
    // straight after the click, because a click handler may change the list being walked.
    template <typename Predicate>
    bool ClickButton(Predicate&& predicate) {
        for (const auto& child : children_) {
            if (child.button != nullptr && predicate(*child.button) && IsWindowVisible(child.hwnd) &&
                IsWindowEnabled(child.hwnd)) {
                child.button->Click();
                return true;
            }
        }
        return false;
    }

    TForm& form_;
    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    // A system brush, so the destructor leaves it alone.
    HBRUSH background_ = nullptr;
    // In tab order, which decides focus moves and which of several matching buttons is clicked.
    std::vector<ChildControl> children_;
    // The control focused when the form was last deactivated, or null.
    HWND lastFocus_ = nullptr;
};

LRESULT CALLBACK FormWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The creation parameter is the peer passed by its constructor. Messages sent even earlier,
    // such as WM_GETMINMAXINFO, find no user data and get the default handling below.
    if (message == WM_NCCREATE) {
        auto* peer = static_cast<Win32FormPeer*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        peer->Attach(hwnd);
    }
    auto* peer = reinterpret_cast<Win32FormPeer*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (peer == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    // The last message a window receives. The peer lets go first, and the default handling then
    // uses the local handle, as hwnd_ is already null.
    if (message == WM_NCDESTROY) {
        peer->Detach();
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    LRESULT result = 0;
    // If the handler throws, the result stays 0.
    Guard([&] { result = peer->WindowProc(message, wParam, lParam); });
    return result;
}

// The cast gives null both for a form without a peer and for a peer of another kind, so either
// case ends in the exception.
Win32FormPeer& FormPeerOf(const TControl& control) {
    auto* peer = dynamic_cast<Win32FormPeer*>(control.Form().Peer());
    if (peer == nullptr) throw Exception("Control '" + control.Name() + "' has no parent window");
    return *peer;
}

// A child window of a form, removed from the form's list and destroyed with
// its peer.
class ChildWindow {
public:
    ChildWindow(const TControl& control, const char* windowClass, const std::string& text, DWORD style,
                DWORD exStyle)
        : form_(FormPeerOf(control)) {
        // Identifiers count up from 100 across all forms. Clicks are matched by window handle, so
        // nothing here looks a control up by its number.
        static int nextId = 100;
        if (control.TabStop) style |= WS_TABSTOP;
        hwnd_ = CreateWindowExA(exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, control.Left,
                                control.Top, control.Width, control.Height, form_.Handle(),
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextId++)), Instance(), nullptr);
        if (hwnd_ == nullptr) ThrowWindowFailure(control.Name(), GetLastError());
        // The control borrows the form's font and does not own it, one more reason for the form's
        // peer to live longer. FALSE asks for no immediate redraw.
        SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(form_.Font()), FALSE);
    }
    ~ChildWindow() {
        // Leaves the list before the window goes, as destroying it can send the form messages that
        // search the list. A handle that was never added is simply not found.
        form_.RemoveControl(hwnd_);
        DestroyWindow(hwnd_);
    }
    ChildWindow(const ChildWindow&) = delete;
    ChildWindow& operator=(const ChildWindow&) = delete;

    HWND Handle() const { return hwnd_; }
    Win32FormPeer& Form() const { return form_; }

private:
    Win32FormPeer& form_;
    HWND hwnd_ = nullptr;
};

// Reads caption and default style once, at construction. The window is created before the button
// joins the form's list, so a failed creation leaves no entry behind.
class Win32ButtonPeer : public ButtonPeer {
public:
    explicit Win32ButtonPeer(TButton& button)
        : window_(button, "BUTTON", button.Caption, button.Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, 0) {
        window_.Form().AddControl({window_.Handle(), &button, nullptr});
    }

private:
    ChildWindow window_;
};

// Maps the memo's properties to edit control styles. An edit control wraps lines unless it may
// scroll sideways, so word wrap is the absence of ES_AUTOHSCROLL. Left alignment needs no flag. A
// wrapping memo with WantReturns and ssVertical adds ES_WANTRETURN and WS_VSCROLL to the two base
// styles.
DWORD MemoStyle(const TMemo& memo) {
    DWORD style = ES_MULTILINE | ES_AUTOVSCROLL;
    if (!memo.WordWrap) style |= ES_AUTOHSCROLL;
    if (memo.WantReturns) style |= ES_WANTRETURN;
    if (memo.ReadOnly) style |= ES_READONLY;
    if (!memo.HideSelection) style |= ES_NOHIDESEL;
    if (memo.Alignment == TAlignment::taRightJustify) style |= ES_RIGHT;
    if (memo.Alignment == TAlignment::taCenter) style |= ES_CENTER;
    if (memo.ScrollBars == TScrollStyle::ssHorizontal || memo.ScrollBars == TScrollStyle::ssBoth) style |= WS_HSCROLL;
    if (memo.ScrollBars == TScrollStyle::ssVertical || memo.ScrollBars == TScrollStyle::ssBoth) style |= WS_VSCROLL;
    return style;
}

class Win32MemoPeer : public MemoPeer {
public:
    explicit Win32MemoPeer(TMemo& memo)
        : window_(memo, "EDIT", std::string(), MemoStyle(memo),
                  memo.BorderStyle == TBorderStyle::bsSingle ? WS_EX_CLIENTEDGE : 0) {
        // 0 lifts the default limit of about 30,000 characters.
        Send(EM_SETLIMITTEXT, static_cast<WPARAM>(memo.MaxLength), 0);
        window_.Form().AddControl({window_.Handle(), nullptr, &memo});
    }

    // The edit control starts a new line only at this pair.
    const char* LineBreak() const override { return "\r\n"; }

    std::string Text() const override {
        // The reported length excludes the terminator and may be higher than the real one, so the
        // buffer gets one byte more and is then cut to what was copied. For "ab\r\n" that is
        // length 4, buffer 5, copied 4.
        const auto length = static_cast<std::size_t>(Send(WM_GETTEXTLENGTH, 0, 0));
        std::string text(length + 1, '\0');
        const auto copied = Send(WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(copied));
        return text;
    }

    void SetText(const std::string& text) override {
        if (!Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()))) {
            throw Exception(kMemoCapacityExceeded);
        }
    }

    // One replacement of the empty selection at the end: the control lays
    // out only the new text, where appending line by line would redo it for
    // every line. EM_REPLACESEL returns nothing: a text that the control
    // cannot take whole (over its limit, out of memory) shows only in the
    // length, and the part that went in is taken out again, so the box
    // keeps whole lines. (Where the length is counted high, for double-byte
    // code pages, a cut may go unseen, but a whole text is never taken for
    // a cut one.)
    void AppendText(const std::string& text) override {
        // With 10 characters present and 5 to add, 15 afterwards is success. If only 2 went in,
        // the length is 12: positions 10 to 12 are selected and replaced by nothing, and the
        // exception follows.
        const LRESULT end = Send(WM_GETTEXTLENGTH, 0, 0);
        Send(EM_SETSEL, static_cast<WPARAM>(end), end);
        Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
        const LRESULT after = Send(WM_GETTEXTLENGTH, 0, 0);
        if (after >= end + static_cast<LRESULT>(text.size())) return;
        if (after > end) {
            Send(EM_SETSEL, static_cast<WPARAM>(end), after);
            Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
        }
        throw Exception(kMemoCapacityExceeded);
    }

    // Looks only at the last line: it is empty after a closing line break.
    bool EmptyOrEndsWithLineBreak() const override {
        if (Send(WM_GETTEXTLENGTH, 0, 0) == 0) return true;
        // Lines count from zero. EM_LINELENGTH expects a character position, not a line number, so
        // EM_LINEINDEX converts first.
        const auto lastLine = static_cast<WPARAM>(Send(EM_GETLINECOUNT, 0, 0) - 1);
        const LRESULT lastLength = Send(EM_LINELENGTH, static_cast<WPARAM>(Send(EM_LINEINDEX, lastLine, 0)), 0);
        if (lastLength == 0) return true;
        // A bare line feed breaks no line here but still ends the text. The
        // line's buffer starts with its size.
        std::string line(static_cast<std::size_t>(std::max<LRESULT>(lastLength, sizeof(WORD))), '\0');
        // The buffer has at least two bytes so that this size fits even for a line of one
        // character. EM_GETLINE overwrites it with text and adds no terminator, so the returned
        // count alone marks the end.
        const auto size = static_cast<WORD>(line.size());
        std::memcpy(line.data(), &size, sizeof size);
        const LRESULT copied = Send(EM_GETLINE, lastLine, reinterpret_cast<LPARAM>(line.data()));
        return copied > 0 && line[static_cast<std::size_t>(copied) - 1] == '\n';
    }

private:
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) const {
        return SendMessageA(window_.Handle(), message, wParam, lParam);
    }

    ChildWindow window_;
};

}  // namespace

// Returns a copy of the raw resource, taken by size because the data may contain zero bytes. A
// missing resource and one that fails to load both give nullopt. Locked resource memory needs no
// release.
std::optional<std::string> Win32Backend::LoadFormResource(const std::string& name) {
    const HRSRC found = FindResourceA(Instance(), name.c_str(), RT_RCDATA);
    if (found == nullptr) return std::nullopt;
    const HGLOBAL loaded = LoadResource(Instance(), found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) return std::nullopt;
    return std::string(static_cast<const char*>(data), SizeofResource(Instance(), found));
}

std::string Win32Backend::ExecutablePath() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A result as long as the buffer means the path was cut, so the buffer doubles, from 260
        // to 520 and so on. A failed call returns 0 and therefore gives an empty path.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string Win32Backend::LowerCase(std::string text) {
    // Converts in place and by length, so a zero byte does not end the conversion.
    if (!text.empty()) CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

int Win32Backend::ScreenPixelsPerInch() {
    ScreenDC screen;
    return GetDeviceCaps(screen.Get(), LOGPIXELSY);
}

int Win32Backend::MeasureTextHeight(const TFont& font) {
    ScreenDC screen;
    const HFONT native = CreateNativeFont(font);
    // The old font must be selected back before the new one is deleted, since a font in use by a
    // device context cannot be deleted.
    const HGDIOBJ previous = SelectObject(screen.Get(), native);
    SIZE size{};
    // The height comes from the font and not from the character, so one digit is enough.
    GetTextExtentPoint32A(screen.Get(), "0", 1, &size);
    SelectObject(screen.Get(), previous);
    DeleteObject(native);
    return size.cy;
}

std::unique_ptr<FormPeer> Win32Backend::CreateFormPeer(TForm& form) { return std::make_unique<Win32FormPeer>(form); }

std::unique_ptr<ButtonPeer> Win32Backend::CreateButtonPeer(TButton& button) {
    return std::make_unique<Win32ButtonPeer>(button);
}

std::unique_ptr<MemoPeer> Win32Backend::CreateMemoPeer(TMemo& memo) { return std::make_unique<Win32MemoPeer>(memo); }

void Win32Backend::RunMessageLoop() {
    MSG msg;
    // Checked before each wait, so a Terminate called while handling a message ends the loop
    // without needing another one.
    while (Application == nullptr || !Application->Terminated()) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        // 0 stands for WM_QUIT and -1 for an error; after either, msg holds nothing to dispatch.
        if (got == 0 || got == -1) break;
        Guard([&] {
            if (msg.message == WM_KEYDOWN) {
                // The key is addressed to the focused control, so the form is found as its
                // top-level window.
                Win32FormPeer* form = Win32FormPeer::FromHandle(GetAncestor(msg.hwnd, GA_ROOT));
                // Leaves only the lambda. Skipping TranslateMessage means no character message
                // follows, so a Tab that moved the focus is not typed into a memo as well.
                if (form != nullptr && form->DialogKey(msg)) return;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        });
    }
}

// Makes GetMessageA return 0 in the calling thread's loop, so it must be called on the thread that
// runs the loop.
void Win32Backend::Quit() { PostQuitMessage(0); }

void Win32Backend::ShowErrorBox(const std::string& text, const std::string& caption) {
    // Stays null when there is no main form or it has no peer yet, and the box then appears
    // without an owner. With one, the main window is disabled while the box is open.
    HWND owner = nullptr;
    if (Application != nullptr && Application->MainForm() != nullptr) {
        if (auto* peer = dynamic_cast<Win32FormPeer*>(Application->MainForm()->Peer())) owner = peer->Handle();
    }
    MessageBoxA(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

// Affects the calling thread's capture and does nothing harmful when no window has it.
void Win32Backend::CancelMouseCapture() { ReleaseCapture(); }

}  // namespace ui::win32

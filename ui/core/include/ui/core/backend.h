// What a platform backend provides to the class library. Exactly one backend
// is linked into a program; it installs itself with the application object.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/core/graphics.h"

class TApplication;
class TForm;
class TButton;
class TMemo;

namespace ui {

// The native window of a form.
class FormPeer {
public:
    virtual ~FormPeer() = default;
    // Shows the window as the process was asked to start (normal, maximised
    // or minimised).
    virtual void ShowAsStarted() = 0;
};

class ButtonPeer {
public:
    virtual ~ButtonPeer() = default;
};

// The native text box of a memo. Texts are in the program's 8-bit code page,
// lines separated by LineBreak().
class MemoPeer {
public:
    virtual ~MemoPeer() = default;
    virtual const char* LineBreak() const = 0;
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& text) = 0;
    // Appends at the end of the text, wherever the caret is.
    virtual void AppendText(const std::string& text) = 0;
    virtual bool EmptyOrEndsWithLineBreak() const = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    // The stored description named `name` (the form class in upper case).
    virtual std::optional<std::string> LoadFormResource(const std::string& name) = 0;
    virtual std::string ExecutablePath() = 0;
    // `text`, in the program's 8-bit code page, in lower case as the
    // platform has it; by default the letters A to Z only.
    virtual std::string LowerCase(std::string text);

    // Screen density in pixels per inch, and the height in pixels of the
    // text "0" in `font` on this screen.
    virtual int ScreenPixelsPerInch() = 0;
    virtual int MeasureTextHeight(const TFont& font) = 0;

    // Native objects, created hidden from the settings of the class-library
    // object; the form's window before its controls.
    virtual std::unique_ptr<FormPeer> CreateFormPeer(TForm& form) = 0;
    virtual std::unique_ptr<ButtonPeer> CreateButtonPeer(TButton& button) = 0;
    virtual std::unique_ptr<MemoPeer> CreateMemoPeer(TMemo& memo) = 0;

    // Takes and dispatches messages until Quit is called.
    virtual void RunMessageLoop() = 0;
    virtual void Quit() = 0;

    // The modal error box of the exception display.
    virtual void ShowErrorBox(const std::string& text, const std::string& caption) = 0;
    virtual void CancelMouseCapture() {}
};

}  // namespace ui

// The Win32 backend of the class library: forms are top-level windows of
// the program's own class, buttons and memos the system's BUTTON and EDIT
// controls. Texts use the ANSI code page.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/core/backend.h"

namespace ui::win32 {

class Win32Backend : public Backend {
public:
    std::optional<std::string> LoadFormResource(const std::string& name) override;
    std::string ExecutablePath() override;
    // Every letter of the ANSI code page, as the system lower-cases it.
    std::string LowerCase(std::string text) override;
    int ScreenPixelsPerInch() override;
    int MeasureTextHeight(const TFont& font) override;

    std::unique_ptr<FormPeer> CreateFormPeer(TForm& form) override;
    std::unique_ptr<ButtonPeer> CreateButtonPeer(TButton& button) override;
    std::unique_ptr<MemoPeer> CreateMemoPeer(TMemo& memo) override;

    void RunMessageLoop() override;
    void Quit() override;

    void ShowErrorBox(const std::string& text, const std::string& caption) override;
    void CancelMouseCapture() override;
};

}  // namespace ui::win32

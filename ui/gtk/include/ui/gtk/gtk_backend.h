// The GTK 3 backend of the class library.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "ui/core/backend.h"

namespace ui::gtk {

class GtkBackend : public ui::Backend {
public:
    std::optional<std::string> LoadFormResource(const std::string& name) override;
    std::string ExecutablePath() override;
    int ScreenPixelsPerInch() override;
    int MeasureTextHeight(const TFont& font) override;

    std::unique_ptr<ui::FormPeer> CreateFormPeer(TForm& form) override;
    std::unique_ptr<ui::ButtonPeer> CreateButtonPeer(TButton& button) override;
    std::unique_ptr<ui::MemoPeer> CreateMemoPeer(TMemo& memo) override;

    void RunMessageLoop() override;
    void Quit() override;

    void ShowErrorBox(const std::string& text, const std::string& caption) override;

    // The window of the first form, while it exists: the owner of error boxes.
    void FormWindowDestroyed(GtkWindow* window);

private:
    GtkWindow* mainWindow_ = nullptr;
    bool quitRequested_ = false;
};

}  // namespace ui::gtk

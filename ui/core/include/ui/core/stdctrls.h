// Controls placed on a form: the push button and the multi-line text box.
#pragma once

#include <memory>
#include <string>

#include "ui/core/backend.h"
#include "ui/core/classes.h"
#include "ui/core/graphics.h"

namespace ui {
class PropertyReader;
}
class TForm;

// A child control of a form, positioned in the form's client area.
class TControl : public TComponent {
public:
    explicit TControl(TForm* Owner);

    TForm& Form() const { return *form_; }
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int TabOrder = 0;
    bool TabStop = true;
    // Controls use their form's font.
    const TFont& Font() const;

    // Applies one description setting; false if the control has no such setting.
    virtual bool ReadProperty(const ui::PropertyReader& reader);
    // Creates the native control; called once the form's window exists.
    virtual void CreatePeer(ui::Backend& backend) = 0;

private:
    TForm* form_;
};

class TButton : public TControl {
public:
    explicit TButton(TForm* Owner) : TControl(Owner) {}

    std::string Caption;
    bool Default = false;  // Enter presses it wherever the focus is
    bool Cancel = false;   // Esc presses it
    TNotifyEvent OnClick;

    // Runs the click handler, as a press of the button does.
    void Click();

    bool ReadProperty(const ui::PropertyReader& reader) override;
    void CreatePeer(ui::Backend& backend) override;

private:
    std::unique_ptr<ui::ButtonPeer> peer_;
};

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };

class TMemo : public TControl {
public:
    explicit TMemo(TForm* Owner);
    ~TMemo() override;

    TScrollStyle ScrollBars = TScrollStyle::ssNone;
    bool WordWrap = true;
    bool ReadOnly = false;
    int MaxLength = 0;  // 0: no limit
    bool WantReturns = true;
    bool WantTabs = false;
    TAlignment Alignment = TAlignment::taLeftJustify;
    TBorderStyle BorderStyle = TBorderStyle::bsSingle;
    bool HideSelection = true;
    TColor Color = TColor::clWindow;

    // The lines of the text box.
    TStrings& Lines();

    bool ReadProperty(const ui::PropertyReader& reader) override;
    void CreatePeer(ui::Backend& backend) override;

private:
    class MemoLines;
    std::unique_ptr<ui::MemoPeer> peer_;
    std::unique_ptr<MemoLines> lines_;
};

// Forms and the application object.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/core/backend.h"
#include "ui/core/classes.h"
#include "ui/core/graphics.h"
#include "ui/core/stdctrls.h"
#include "base/exception.h"

struct ObjectDescription;

enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };

class TForm;

// The members that a form class publishes to its stored description: the
// fields that receive its components and the handlers that its events name.
class TPublishedTable {
public:
    using FieldSetter = std::function<bool(TForm& form, TComponent* component)>;
    using HandlerMaker = std::function<TNotifyEvent(TForm& form)>;

    explicit TPublishedTable(std::string className) : className_(std::move(className)) {}

    template <typename Form, typename Component>
    TPublishedTable& Field(std::string name, Component* Form::*field) {
        fields_.push_back({std::move(name), [field](TForm& form, TComponent* component) {
                               auto* typed = dynamic_cast<Component*>(component);
                               if (typed == nullptr) return false;
                               static_cast<Form&>(form).*field = typed;
                               return true;
                           }});
        return *this;
    }

    template <typename Form>
    TPublishedTable& Method(std::string name, void (Form::*handler)(TObject*)) {
        handlers_.push_back({std::move(name), [handler](TForm& form) -> TNotifyEvent {
                                 Form* self = &static_cast<Form&>(form);
                                 return [self, handler](TObject* sender) { (self->*handler)(sender); };
                             }});
        return *this;
    }

    const std::string& ClassName() const { return className_; }
    const FieldSetter* FindField(const std::string& name) const;
    // The names of the published fields, in the order they were declared.
    std::vector<std::string> FieldNames() const;
    const HandlerMaker* FindHandler(const std::string& name) const;

private:
    std::string className_;
    std::vector<std::pair<std::string, FieldSetter>> fields_;
    std::vector<std::pair<std::string, HandlerMaker>> handlers_;
};

class TForm : public TComponent {
public:
    explicit TForm(TComponent* Owner);
    ~TForm() override;

    int Left = 0;
    int Top = 0;
    int ClientWidth = 0;
    int ClientHeight = 0;
    TBorderStyle BorderStyle = TBorderStyle::bsSizeable;
    unsigned BorderIcons = biSystemMenu | biMinimize | biMaximize;
    std::string Caption;
    TColor Color = TColor::clBtnFace;
    TFont Font;
    int PixelsPerInch = 96;
    int TextHeight = 13;
    bool Scaled = true;

    // The child controls, in the order of the description.
    const std::vector<TControl*>& Controls() const { return controls_; }
    ui::FormPeer* Peer() const { return peer_.get(); }

    // Reads the stored description of the form class that `published`
    // describes, applies it, scales the layout to the screen and creates the
    // window, hidden. Fails with an Exception when anything is missing or
    // unknown.
    void InitializeFromDescription(const TPublishedTable& published, ui::Backend& backend);

    // Scales the layout to the screen: called once the description is applied.
    void ScaleToScreen(ui::Backend& backend);

private:
    friend class FormReader;
    std::vector<TControl*> controls_;
    std::unique_ptr<ui::FormPeer> peer_;
};

class TApplication : public TComponent {
public:
    // Creates the application object and makes it the global `Application`.
    explicit TApplication(ui::Backend& backend);
    ~TApplication() override;

    void Initialize() {}

    // Creates a form of class `Form` owned by the application, stores it in
    // `reference` and builds it from its stored description. The first form
    // created becomes the main form. On failure `reference` is left empty.
    template <typename Form>
    void CreateForm(Form*& reference) {
        reference = new Form(this);
        try {
            reference->InitializeFromDescription(Form::Published(), backend_);
        } catch (...) {
            delete reference;
            reference = nullptr;
            throw;
        }
        if (mainForm_ == nullptr) mainForm_ = reference;
    }

    // Shows the main form and runs the message loop until Terminate.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Failure handling for the exception being handled: an EAbort is
    // dropped, any other failure is shown. Call only inside a catch block.
    void HandleException();
    // Runs `action`, handling any failure that escapes it.
    template <typename Action>
    void Guarded(Action&& action) noexcept {
        try {
            action();
        } catch (...) {
            try {
                HandleException();
            } catch (...) {
                // The display itself failed; nothing more can be shown.
            }
        }
    }

    // The exception display: a modal error box with the message.
    void ShowException(const Exception& failure);

    std::string Title() const;
    TForm* MainForm() const { return mainForm_; }
    ui::Backend& Backend() const { return backend_; }

private:
    ui::Backend& backend_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
};

// The application object, created by the class library before the program's
// entry function runs.
extern TApplication* Application;

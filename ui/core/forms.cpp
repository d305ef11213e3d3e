/*
 * Builds forms from their text descriptions and runs the application around them.
 * InitializeFromDescription loads and parses the description, has FormReader apply it to the form
 * and its controls, scales the layout to the screen, and only then creates the backend's peers.
 * TApplication starts the main form, runs the backend's message loop and turns exceptions into
 * error boxes. Platform work goes through ui::Backend. FormReader checks names against the form's
 * TPublishedTable, which links them to fields and event handlers.
 */
#include "ui/core/forms.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <set>

#include "ui/core/application_title.h"
#include "ui/core/exception_display.h"
#include "ui/core/font_size.h"
#include "ui/core/form_description.h"
#include "ui/core/layout_scaling.h"
#include "ui/core/property_reader.h"

// Set by the TApplication constructor and cleared by its destructor; null while no application
// exists.
TApplication* Application = nullptr;

// Names are compared exactly, case included. The result points into the table itself, so it is
// good only while the table stands unchanged; null means that no such field is published.
const TPublishedTable::FieldSetter* TPublishedTable::FindField(const std::string& name) const {
    for (const auto& [fieldName, setter] : fields_) {
        if (fieldName == name) return &setter;
    }
    return nullptr;
}

std::vector<std::string> TPublishedTable::FieldNames() const {
    std::vector<std::string> names;
    for (const auto& field : fields_) names.push_back(field.first);
    return names;
}

// Works like FindField, but yields a maker that still has to be given a form to produce the event
// handler.
const TPublishedTable::HandlerMaker* TPublishedTable::FindHandler(const std::string& name) const {
    for (const auto& [handlerName, maker] : handlers_) {
        if (handlerName == name) return &maker;
    }
    return nullptr;
}

// Applies a parsed description to a form: the form's own settings, then each
// component, created from its class, stored in the published field of its
// name and given its settings.
class FormReader {
public:
    FormReader(TForm& form, const TPublishedTable& published, const std::string& source)
        : form_(form), published_(published), source_(source) {
        // Readers get this lookup for settings that name an event handler. It captures this
        // object, so it must not be used after the FormReader is gone. An unknown name yields an
        // empty TNotifyEvent.
        handlers_ = [this](const std::string& name) -> TNotifyEvent {
            const auto* maker = published_.FindHandler(name);
            return maker ? (*maker)(form_) : TNotifyEvent();
        };
    }

    // The class is checked before the form is touched. The form's own settings follow, then the
    // children, and last the check that no published field was left without a component. The first
    // error throws and leaves the form partly filled.
    void Read(const ObjectDescription& root) {
        if (root.className != published_.ClassName()) {
            Fail(root.line, "the form is of class " + root.className + ", expected " + published_.ClassName());
        }
        form_.SetName(root.name);
        for (const auto& property : root.properties) {
            ui::PropertyReader reader(property, source_, root.name, root.className, handlers_);
            if (!ReadFormProperty(reader)) reader.Fail("no such setting");
        }
        for (const auto& child : root.children) ReadChild(child);
        // The form's code relies on every published field holding its component.
        for (const std::string& field : published_.FieldNames()) {
            if (bound_.count(field) == 0) {
                Fail(root.line, root.name + " (" + root.className + ") has no component " + field +
                                    " for the published field of that name");
            }
        }
    }

private:
    [[noreturn]] void Fail(int line, const std::string& what) const {
        throw DescriptionError(source_, line, what);
    }

    // The form is passed as the owner of the new control. A new component class needs a line here,
    // or descriptions that use it are refused.
    TControl* CreateControl(const ObjectDescription& object) {
        if (object.className == "TButton") return new TButton(&form_);
        if (object.className == "TMemo") return new TMemo(&form_);
        Fail(object.line, object.name + ": unknown component class " + object.className);
    }

    void ReadChild(const ObjectDescription& object) {
        if (!object.children.empty()) {
            Fail(object.children.front().line, object.name + " (" + object.className + ") cannot hold components");
        }
        // A second component of one name would take the field from the first,
        // which stayed on the form out of the code's reach.
        if (bound_.count(object.name) != 0) Fail(object.line, "a second component named " + object.name);
        const auto* field = published_.FindField(object.name);
        if (field == nullptr) {
            Fail(object.line, "the form class " + published_.ClassName() + " publishes no field " + object.name);
        }
        TControl* control = CreateControl(object);
        control->SetName(object.name);
        // The setter returns false when the field is of another component type, for example a
        // TMemo described under the name of a TButton field.
        if (!(*field)(form_, control)) {
            Fail(object.line, "the field " + object.name + " of " + published_.ClassName() +
                                  " cannot hold a " + object.className);
        }
        bound_.insert(object.name);
        // The list keeps the order of the description, which later decides between controls of
        // equal TabOrder.
        form_.controls_.push_back(control);
        for (const auto& property : object.properties) {
            ui::PropertyReader reader(property, source_, object.name, object.className, handlers_);
            if (!control->ReadProperty(reader)) reader.Fail("no such setting");
        }
    }

    // The layout is scaled by the screen's density over this one: it must
    // be positive.
    static int PositiveInteger(const ui::PropertyReader& reader) {
        const int value = reader.Integer();
        // ScaleToScreen divides by this value, so zero must not get through.
        if (value <= 0) reader.Fail("expected a positive number, found " + std::to_string(value));
        return value;
    }

    // Pixels, either sign: bounded so that no backend's arithmetic on it
    // (scaled to the screen, in the platform's units) can overflow.
    static int FontHeight(const ui::PropertyReader& reader) {
        const int value = reader.Integer();
        if (value < -ui::kMaxDescriptionFontHeight || value > ui::kMaxDescriptionFontHeight) {
            reader.Fail("expected a height from " + std::to_string(-ui::kMaxDescriptionFontHeight) + " to " +
                        std::to_string(ui::kMaxDescriptionFontHeight) + " pixels, found " + std::to_string(value));
        }
        return value;
    }

    // Applies one setting to the form. False means that the name is unknown, which Read reports as
    // an error; a known name with an unfit value is left to the reader to report.
    bool ReadFormProperty(const ui::PropertyReader& reader) {
        const std::string& name = reader.Name();
        TForm& f = form_;
        if (name == "Left") f.Left = reader.Integer();
        else if (name == "Top") f.Top = reader.Integer();
        else if (name == "ClientWidth") f.ClientWidth = reader.Integer();
        else if (name == "ClientHeight") f.ClientHeight = reader.Integer();
        else if (name == "Caption") f.Caption = reader.String();
        else if (name == "PixelsPerInch") f.PixelsPerInch = PositiveInteger(reader);
        else if (name == "TextHeight") f.TextHeight = reader.Integer();
        // The form has no creation events, so their order matters to nothing.
        else if (name == "OldCreateOrder") reader.Boolean();
        else if (name == "Scaled") f.Scaled = reader.Boolean();
        else if (name == "Font.Name") f.Font.Name = reader.String();
        else if (name == "Font.Height") f.Font.Height = FontHeight(reader);
        else if (name == "Font.Charset") {
            // Only the names listed here and in the settings below are accepted, so a further
            // constant has to be added to its list before a description can use it.
            f.Font.Charset = reader.Enum<int>({{"DEFAULT_CHARSET", DEFAULT_CHARSET}, {"ANSI_CHARSET", ANSI_CHARSET}});
        } else if (name == "Font.Color") {
            f.Font.Color = reader.Enum<TColor>({{"clWindowText", TColor::clWindowText}});
        } else if (name == "Font.Style") {
            f.Font.Style = reader.Set({{"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline},
                                       {"fsStrikeOut", fsStrikeOut}});
        } else if (name == "Color") {
            f.Color = reader.Enum<TColor>({{"clBtnFace", TColor::clBtnFace}, {"clWindow", TColor::clWindow}});
        } else if (name == "BorderStyle") {
            f.BorderStyle = reader.Enum<TBorderStyle>({{"bsSingle", TBorderStyle::bsSingle},
                                                       {"bsSizeable", TBorderStyle::bsSizeable},
                                                       {"bsDialog", TBorderStyle::bsDialog},
                                                       {"bsNone", TBorderStyle::bsNone}});
        } else if (name == "BorderIcons") {
            f.BorderIcons = reader.Set({{"biSystemMenu", biSystemMenu}, {"biMinimize", biMinimize},
                                        {"biMaximize", biMaximize}, {"biHelp", biHelp}});
        } else {
            return false;
        }
        return true;
    }

    TForm& form_;
    const TPublishedTable& published_;
    const std::string& source_;
    ui::PropertyReader::HandlerLookup handlers_;
    // It serves two checks: ReadChild refuses a second component of a name, and Read looks for
    // fields that are missing from it.
    std::set<std::string> bound_;  // published fields that received a component
};

TForm::TForm(TComponent* Owner) : TComponent(Owner) {}

// The base destructor would also destroy the components, but it runs only after TForm's own
// members are gone, hence the explicit call.
TForm::~TForm() {
    // Controls go before the window that holds them.
    DestroyComponents();
    peer_.reset();
}

// The whole description is read and scaled before the first peer is created, so a faulty
// description fails before a window is made.
void TForm::InitializeFromDescription(const TPublishedTable& published, ui::Backend& backend) {
    // Resources are looked up in upper case, so a class TMainForm is loaded as TMAINFORM.
    std::string resourceName = published.ClassName();
    std::transform(resourceName.begin(), resourceName.end(), resourceName.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const auto text = backend.LoadFormResource(resourceName);
    if (!text) throw Exception("Resource " + published.ClassName() + " not found");

    FormReader(*this, published, resourceName).Read(ParseFormDescription(*text, resourceName));
    // Has to come before the peers, which are created from the form and controls as they then
    // stand.
    ScaleToScreen(backend);

    peer_ = backend.CreateFormPeer(*this);
    // A sorted copy, so controls_ keeps its own order. The stable sort lets controls of equal
    // TabOrder follow the description, and the peers are created in that sequence.
    std::vector<TControl*> byTabOrder = controls_;
    std::stable_sort(byTabOrder.begin(), byTabOrder.end(),
                     [](const TControl* a, const TControl* b) { return a->TabOrder < b->TabOrder; });
    for (TControl* control : byTabOrder) control->CreatePeer(backend);
}

// Works in two steps: the font is scaled by the ratio of the densities, then the layout by how
// much taller the text really measures in that font. The layout thus follows the text and not the
// bare density.
void TForm::ScaleToScreen(ui::Backend& backend) {
    const int screenPpi = backend.ScreenPixelsPerInch();
    if (!Scaled || screenPpi == PixelsPerInch) return;
    // A height of -11 designed at 96 pixels per inch becomes -14 on a 120 screen: -13.75, rounded
    // away from zero.
    Font.Height = ui::MulDiv(Font.Height, screenPpi, PixelsPerInch);
    const int measured = backend.MeasureTextHeight(Font);
    // With text of unchanged height the layout already fits, and a TextHeight of zero or less
    // cannot serve as a divisor.
    if (measured == TextHeight || TextHeight <= 0) return;
    // If the text grew from 13 to 16, a width of 75 becomes 75 * 16 / 13, rounded to 92.
    auto scale = [&](int& value) { value = ui::MulDiv(value, measured, TextHeight); };
    scale(ClientWidth);
    scale(ClientHeight);
    for (TControl* control : controls_) {
        scale(control->Left);
        scale(control->Top);
        scale(control->Width);
        scale(control->Height);
    }
    // Updated only now, because every call of scale above divides by the old TextHeight.
    TextHeight = measured;
    PixelsPerInch = screenPpi;
}

TApplication::TApplication(ui::Backend& backend) : TComponent(nullptr), backend_(backend) {
    Application = this;
}

// Components are destroyed while Application still points here. It is cleared only if it still
// names this object, since a TApplication created later would have replaced it.
TApplication::~TApplication() {
    DestroyComponents();
    if (Application == this) Application = nullptr;
}

void TApplication::Run() {
    // Without a main form, or after a Terminate that came before Run, there is nothing to show and
    // the loop is not entered.
    if (mainForm_ == nullptr || terminated_) return;
    mainForm_->Peer()->ShowAsStarted();
    backend_.RunMessageLoop();
}

void TApplication::Terminate() {
    // The flag covers a call made before Run, and Quit tells the backend about a loop that may
    // already be running.
    terminated_ = true;
    backend_.Quit();
}

// Must be called from within a catch block: the bare throw rethrows the exception being handled,
// and with none in flight it would end the program. Handlers are tried from the top, so the
// catch-all stands last.
void TApplication::HandleException() {
    // Comes before the exception is sorted out, so the capture is released before an error box
    // opens, and for a silent EAbort too.
    backend_.CancelMouseCapture();
    try {
        throw;
    } catch (const EAbort&) {
        // Dropped without a word.
    } catch (const Exception& failure) {
        ShowException(failure);
    } catch (const std::bad_alloc&) {
        // Foreign exceptions carry no message of the library's kind, so a code stands in: this one
        // shows as "External exception C0000017."
        ShowException(Exception(ui::ExternalExceptionMessage(ui::kOutOfMemoryCode)));
    } catch (...) {
        ShowException(Exception(ui::ExternalExceptionMessage(ui::kForeignExceptionCode)));
    }
}

void TApplication::ShowException(const Exception& failure) {
    backend_.ShowErrorBox(ui::ExceptionDisplayText(failure.Message()), Title());
}

// Worked out from the executable's path on each call, with the backend's own rule for lower case.
std::string TApplication::Title() const {
    return ui::ApplicationTitleFromPath(backend_.ExecutablePath(),
                                        [this](std::string text) { return backend_.LowerCase(std::move(text)); });
}

/*
 * Implements the controls of a form: they take their settings from the description one at a time,
 * then ask the backend for a native object built from them. ReadProperty tries a control's own
 * names first and falls back to TControl, whose false result marks the name as unknown. A memo's
 * text lives in its peer, and MemoLines writes to it through a buffer, so its lines can be used
 * only after CreatePeer.
 */
#include "ui/core/stdctrls.h"

#include "ui/core/forms.h"
#include "ui/core/property_reader.h"
#include "base/exception.h"

// The form must not be null: Form() and Font() dereference it.
TControl::TControl(TForm* Owner) : TComponent(Owner), form_(Owner) {}

const TFont& TControl::Font() const { return form_->Font; }

bool TControl::ReadProperty(const ui::PropertyReader& reader) {
    const std::string& name = reader.Name();
    if (name == "Left") Left = reader.Integer();
    else if (name == "Top") Top = reader.Integer();
    else if (name == "Width") Width = reader.Integer();
    else if (name == "Height") Height = reader.Integer();
    else if (name == "TabOrder") TabOrder = reader.Integer();
    else if (name == "TabStop") TabStop = reader.Boolean();
    else return false;
    return true;
}

void TButton::Click() {
    // A button without a handler ignores the press; calling an empty std::function would throw.
    if (OnClick) OnClick(this);
}

bool TButton::ReadProperty(const ui::PropertyReader& reader) {
    const std::string& name = reader.Name();
    if (name == "Caption") Caption = reader.String();
    else if (name == "Default") Default = reader.Boolean();
    else if (name == "Cancel") Cancel = reader.Boolean();
    else if (name == "OnClick") OnClick = reader.Handler();
    else return TControl::ReadProperty(reader);
    return true;
}

void TButton::CreatePeer(ui::Backend& backend) { peer_ = backend.CreateButtonPeer(*this); }

// The memo's lines, kept in the native text box. Lines added while an update
// is open are collected and appended in one piece when it ends, because
// appending to a native text box line by line costs time in proportion to
// the text already there.
class TMemo::MemoLines : public TStrings {
public:
    explicit MemoLines(TMemo& memo) : memo_(memo) {}

    void Clear() override {
        // Lines still waiting are dropped as well, or the next flush would bring them back.
        pending_.clear();
        Peer().SetText(std::string());
    }

    void Add(const std::string& line) override {
        // An unfinished last line is ended first: with "ab" in the box, adding "c" gives "ab\nc\n"
        // where the break is "\n". The box is asked only when nothing is pending, because pending
        // text already ends with a break.
        if (pending_.empty() && !Peer().EmptyOrEndsWithLineBreak()) pending_ += Peer().LineBreak();
        pending_ += line;
        pending_ += Peer().LineBreak();
        if (UpdateCount() == 0) Flush();
    }

    int Count() const override {
        const std::string text = Text();
        int count = 0;
        // Counting '\n' serves both "\n" and "\r\n" breaks. An unfinished last line counts too:
        // "a\nb" and "a\nb\n" both give 2, an empty text 0.
        for (char c : text) count += c == '\n';
        return count + (text.empty() || text.back() == '\n' ? 0 : 1);
    }

    std::string Get(int index) const override {
        const std::string text = Text();
        std::size_t start = 0;
        for (int i = 0; i < index; ++i) {
            start = text.find('\n', start);
            if (start == std::string::npos) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
            ++start;
        }
        std::size_t end = text.find('\n', start);
        // A final break opens no further line: in "a\n", index 1 moves start to 2, the size of the
        // text, and is out of bounds.
        if (start >= text.size()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // With "\r\n" breaks the '\r' is still at the end of the line here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }

protected:
    void SetUpdateState(bool updating) override {
        if (!updating) Flush();
    }

private:
    ui::MemoPeer& Peer() const {
        // The peer exists only once CreatePeer has run; reading or adding lines earlier ends here.
        if (!memo_.peer_) throw Exception("Control '" + memo_.Name() + "' has no parent window");
        return *memo_.peer_;
    }

    std::string Text() const {
        return Peer().Text() + pending_;
    }

    void Flush() {
        if (pending_.empty()) return;
        std::string text;
        // The buffer is emptied before the native call, so a failed append is not repeated by the
        // next flush.
        text.swap(pending_);
        Peer().AppendText(text);
    }

    TMemo& memo_;
    std::string pending_;
};

// MemoLines only stores the reference here, so it may be given the memo while that is still being
// constructed.
TMemo::TMemo(TForm* Owner) : TControl(Owner), lines_(std::make_unique<MemoLines>(*this)) {}

// Defined after MemoLines, because destroying the unique_ptr needs the complete type.
TMemo::~TMemo() = default;

TStrings& TMemo::Lines() { return *lines_; }

bool TMemo::ReadProperty(const ui::PropertyReader& reader) {
    const std::string& name = reader.Name();
    if (name == "ScrollBars") {
        ScrollBars = reader.Enum<TScrollStyle>({{"ssNone", TScrollStyle::ssNone},
                                                {"ssHorizontal", TScrollStyle::ssHorizontal},
                                                {"ssVertical", TScrollStyle::ssVertical},
                                                {"ssBoth", TScrollStyle::ssBoth}});
    } else if (name == "WordWrap") WordWrap = reader.Boolean();
    else if (name == "ReadOnly") ReadOnly = reader.Boolean();
    else if (name == "MaxLength") MaxLength = reader.Integer();
    else if (name == "WantReturns") WantReturns = reader.Boolean();
    else if (name == "WantTabs") WantTabs = reader.Boolean();
    else if (name == "HideSelection") HideSelection = reader.Boolean();
    else if (name == "Alignment") {
        Alignment = reader.Enum<TAlignment>({{"taLeftJustify", TAlignment::taLeftJustify},
                                             {"taRightJustify", TAlignment::taRightJustify},
                                             {"taCenter", TAlignment::taCenter}});
    } else if (name == "BorderStyle") {
        // Only these two styles suit a memo's description; bsSizeable and bsDialog fail as unknown
        // values.
        BorderStyle = reader.Enum<TBorderStyle>({{"bsNone", TBorderStyle::bsNone}, {"bsSingle", TBorderStyle::bsSingle}});
    } else if (name == "Color") {
        Color = reader.Enum<TColor>({{"clWindow", TColor::clWindow}, {"clBtnFace", TColor::clBtnFace}});
    } else return TControl::ReadProperty(reader);
    return true;
}

void TMemo::CreatePeer(ui::Backend& backend) { peer_ = backend.CreateMemoPeer(*this); }

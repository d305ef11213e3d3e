// A backend without windows, recording what the class library asks of it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/core/backend.h"
#include "ui/core/font_size.h"

// Replaces windows, memos and error boxes with plain objects whose public fields a test can set
// beforehand and read afterwards. FakeBackend creates the peers and gives their ownership to the
// caller, keeping only a pointer to the latest memo peer. Full rewrites and appends of a memo's
// text are counted apart, so a test can tell which of the two produced the text.
class FakeMemoPeer : public ui::MemoPeer {
public:
    const char* LineBreak() const override { return "\r\n"; }
    std::string Text() const override { return text; }
    void SetText(const std::string& t) override { text = t; ++setTextCalls; }
    void AppendText(const std::string& t) override { text += t; ++appendCalls; }
    bool EmptyOrEndsWithLineBreak() const override { return text.empty() || text.back() == '\n'; }

    std::string text;
    int setTextCalls = 0;
    int appendCalls = 0;
};

class FakeFormPeer : public ui::FormPeer {
public:
    void ShowAsStarted() override { shown = true; }
    bool shown = false;
};

class FakeBackend : public ui::Backend {
public:
    std::map<std::string, std::string> resources;
    std::string executablePath = "C:\\Programs\\Varnholt.exe";
    int ppi = 96;
    int measuredHeight = 13;
    static constexpr int kPangoUnitsPerPixel = 1024;
    int measuredFontSize = -1;  // in 1/1024 pixel; -1 until a font is measured
    std::vector<std::string> errorBoxes;  // "caption|text"
    // Not owned: valid only while the holder of the peer keeps it alive.
    FakeMemoPeer* lastMemo = nullptr;
    int loopRuns = 0;

    std::optional<std::string> LoadFormResource(const std::string& name) override {
        auto it = resources.find(name);
        // A name that a test has not put into `resources` counts as a missing resource.
        if (it == resources.end()) return std::nullopt;
        return it->second;
    }
    std::string ExecutablePath() override { return executablePath; }
    int ScreenPixelsPerInch() override { return ppi; }
    // Takes the font's size as the GTK backend hands it to Pango.
    int MeasureTextHeight(const TFont& font) override {
        // Only the converted size is recorded; the height returned is the preset one, whatever the
        // font.
        measuredFontSize = ui::FontSizeInUnits(font.Height, kPangoUnitsPerPixel);
        return measuredHeight;
    }
    std::unique_ptr<ui::FormPeer> CreateFormPeer(TForm&) override { return std::make_unique<FakeFormPeer>(); }
    std::unique_ptr<ui::ButtonPeer> CreateButtonPeer(TButton&) override {
        return std::make_unique<ui::ButtonPeer>();
    }
    std::unique_ptr<ui::MemoPeer> CreateMemoPeer(TMemo&) override {
        auto peer = std::make_unique<FakeMemoPeer>();
        // Taken before the return hands the peer to the caller.
        lastMemo = peer.get();
        return peer;
    }
    // Returns at once, so code after the loop runs without a Quit.
    void RunMessageLoop() override { ++loopRuns; }
    void Quit() override {}
    void ShowErrorBox(const std::string& text, const std::string& caption) override {
        // The caption comes first, unlike in the parameters: text "Failed" with caption "App" is
        // kept as "App|Failed".
        errorBoxes.push_back(caption + "|" + text);
    }
};

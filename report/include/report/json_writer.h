// A small JSON writer that knows its own nesting: it puts the commas, line
// breaks and indentation, so its callers only say what comes next.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varnholt {

class JsonWriter {
public:
    // How a container lays out its members: one a line, indented two spaces
    // a level (the empty one as [] or {}), or on one line after ", ".
    enum class Layout : std::uint8_t { kLines, kInline };

    // Appends to `out`, which the caller may empty between values (to hand
    // the text on in pieces): the writer keeps its place in the document.
    explicit JsonWriter(std::string& out) : out_(out) {}

    void BeginObject(Layout layout) { Open('{', layout); }
    void EndObject() { Close('}'); }
    void BeginArray(Layout layout) { Open('[', layout); }
    void EndArray() { Close(']'); }

    // The key of the next member of the current object.
    void Key(std::string_view key);

    // Values: a string of UTF-8 text (escaped here), or text the caller
    // vouches for as a JSON value of its own (a number, true, null, ...).
    void String(std::string_view utf8);
    void Literal(std::string_view json);
    void Bool(bool value) { Literal(value ? "true" : "false"); }
    void Null() { Literal("null"); }

    // Where the caller writes a value itself: after this, append one whole
    // JSON value to the returned text.
    std::string& ValueText();

private:
    struct Level {
        Layout layout;
        bool empty;
    };
    static constexpr int kMaxDepth = 8;

    void Open(char bracket, Layout layout);
    void Close(char bracket);
    // The separator and line break before the next member of the current
    // level, or nothing after a key.
    void BeforeValue();
    void NewLine(int depth);

    std::string& out_;
    Level levels_[kMaxDepth] = {};
    int depth_ = 0;
    bool afterKey_ = false;
};

}  // namespace varnholt

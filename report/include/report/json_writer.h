// A small JSON writer that knows its own nesting: it puts the commas, line
// breaks and indentation, so its callers only say what comes next.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnholt {

// A name fixed at compile time, given as a template argument ("IpMask").
template <std::size_t N>
struct ConstantName {
    // Not explicit: a string literal given as a template argument becomes one.
    constexpr ConstantName(const char (&literal)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = literal[i];
    }
    constexpr std::string_view View() const { return {text, N - 1}; }
    char text[N] = {};
};

namespace json_detail {
// `name` without its last `cut` characters in quotes, then ": ". A name
// that would need escaping does not compile.
template <ConstantName name, std::size_t cut>
inline constexpr auto kQuotedKey = [] {
    constexpr std::string_view key = name.View().substr(0, name.View().size() - cut);
    std::array<char, key.size() + 4> text{};
    std::size_t at = 0;
    text[at++] = '"';
    for (const char c : key) {
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) throw "a JSON key that needs escaping";
        text[at++] = c;
    }
    for (const char c : std::string_view("\": ")) text[at++] = c;
    return text;
}();
}  // namespace json_detail

// An object key as the document holds it, made once at compile time: the
// name in quotes, then ": ". Writing it is one copy.
class JsonKey {
public:
    // The key `name`, less its last `cut` characters (a label's "=").
    template <ConstantName name, std::size_t cut = 0>
    static constexpr JsonKey Of() {
        const auto& text = json_detail::kQuotedKey<name, cut>;
        return JsonKey(std::string_view(text.data(), text.size()));
    }
    constexpr std::string_view Text() const { return text_; }

private:
    constexpr explicit JsonKey(std::string_view text) : text_(text) {}
    std::string_view text_;
};

class JsonWriter {
public:
    // How a container lays out its members: one a line, indented two spaces
    // a level (the empty one as [] or {}), or on one line after ", ".
    enum class Layout : std::uint8_t { kLines, kInline };

    // Appends to `out`, which the caller may empty between values (to hand
    // the text on in pieces): the writer keeps its place in the document.
    explicit JsonWriter(std::string& out) : out_(out) {}

    // How deep containers may nest.
    static constexpr int kMaxDepth = 8;

    void BeginObject(Layout layout) { Open('{', layout); }
    void EndObject() { Close('}'); }
    void BeginArray(Layout layout) { Open('[', layout); }
    void EndArray() { Close(']'); }

    // The key of the next member of the current object. Inlined, so that a
    // constant key is copied by its known length.
    [[gnu::always_inline]] void Key(const JsonKey& key) {
        AppendSeparator();
        out_.append(key.Text());
        afterKey_ = true;
    }

    // Values: a string of UTF-8 text (escaped here), or text the caller
    // vouches for as a JSON value of its own (a number, true, null, ...).
    void String(std::string_view utf8);
    void Literal(std::string_view json) { ValueText().append(json); }
    void Bool(bool value) { Literal(value ? "true" : "false"); }
    void Null() { Literal("null"); }

    // Where the caller writes a value itself: after this, append one whole
    // JSON value to the returned text.
    std::string& ValueText() {
        AppendSeparator();
        return out_;
    }

private:
    struct Level {
        Layout layout;
        bool empty;
    };
    void Open(char bracket, Layout layout) {
        AppendSeparator();
        if (depth_ == kMaxDepth) TooDeep();
        out_.push_back(bracket);
        levels_[depth_++] = {layout, true};
    }
    void Close(char bracket) {
        if (depth_ == 0) NotOpen();
        const Level level = levels_[--depth_];
        if (level.layout == Layout::kLines && !level.empty) out_.append(LineBreak(depth_, false));
        out_.push_back(bracket);
    }
    // Appends what comes before the next member or value; inlined, as Key
    // is, on the report's path for every value.
    [[gnu::always_inline]] void AppendSeparator() {
        if (const std::string_view separator = Separator(); !separator.empty()) out_.append(separator);
    }
    [[noreturn]] static void TooDeep();
    [[noreturn]] static void NotOpen();
    // What comes before the next member of the current level: a comma, a
    // line break and indentation as its layout asks; nothing after a key.
    std::string_view Separator() {
        if (afterKey_) {
            afterKey_ = false;
            return {};
        }
        return depth_ == 0 ? std::string_view() : SeparatorIn(levels_[depth_ - 1]);
    }
    std::string_view SeparatorIn(Level& level) {
        const bool first = level.empty;
        level.empty = false;
        if (level.layout == Layout::kLines) return LineBreak(depth_, !first);
        return first ? std::string_view() : std::string_view(", ");
    }
    // A line break (after a comma, if asked) and the indentation of `depth`.
    static std::string_view LineBreak(int depth, bool comma) {
        return kLineBreaks.substr(comma ? 0 : 1, (comma ? 2 : 1) + 2 * static_cast<std::size_t>(depth));
    }
    // A comma, a line break and the indentation of the deepest level, from
    // which each separator is cut: one append instead of one a character.
    static constexpr std::string_view kLineBreaks = ",\n                ";
    static_assert(kLineBreaks.size() == 2 + 2 * kMaxDepth);

    std::string& out_;
    Level levels_[kMaxDepth] = {};
    int depth_ = 0;
    bool afterKey_ = false;
};

}  // namespace varnholt

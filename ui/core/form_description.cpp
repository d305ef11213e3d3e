/*
 * Turns the text of a form description into a tree of ObjectDescription nodes.
 * ParseFormDescription runs one Parser over the text: ParseObject reads an object's settings
 * through ParseValue and calls itself for nested objects. The methods share a position and a line
 * number that advance together, apart from one step back over the word "object". The first error
 * ends the parse through Fail, which throws an exception naming the source and the line, so no
 * partial tree is returned.
 */
#include "ui/core/form_description.h"

#include <cctype>
#include <charconv>


namespace {

// Far deeper than any form, and shallow enough for any stack.
constexpr int kMaxNesting = 64;

// A recursive-descent parser for a single use. It holds a view of the text and a reference to the
// source name, so both must outlive it.
class Parser {
public:
    Parser(std::string_view text, const std::string& source) : text_(text), source_(source) {}

    ObjectDescription ParseDocument() {
        SkipBlanks();
        ObjectDescription root = ParseObject(1);
        SkipBlanks();
        if (pos_ < text_.size()) Fail("unexpected text after the end of the form");
        return root;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw DescriptionError(source_, line_, what);
    }

    bool AtEnd() const { return pos_ >= text_.size(); }
    // The end of the text reads as '\0', which matches no character of the grammar, so callers can
    // compare without testing for the end first.
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

    // Lines are counted here and nowhere else. That suffices because a newline is refused inside
    // strings and cannot be part of a name or number; a '#' comment stops before its newline so
    // that the next round counts it.
    void SkipBlanks() {
        while (!AtEnd()) {
            const char c = text_[pos_];
            if (c == '#') {
                while (!AtEnd() && text_[pos_] != '\n') ++pos_;
            } else if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else {
                return;
            }
        }
    }

    static bool IsNameChar(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    }

    // Skips blanks, then takes a letter or underscore and the name characters after it. The
    // argument says what was expected and is used only in the error message.
    std::string Name(const char* what) {
        SkipBlanks();
        const std::size_t start = pos_;
        if (AtEnd() || !(std::isalpha(static_cast<unsigned char>(Peek())) || Peek() == '_')) {
            Fail(std::string("expected ") + what);
        }
        while (!AtEnd() && IsNameChar(Peek())) ++pos_;
        return std::string(text_.substr(start, pos_ - start));
    }

    std::string DottedName() {
        std::string name = Name("a setting name or 'object'");
        // The period must follow the name directly, as in "Font.Height". No blanks are skipped
        // before this test.
        while (Peek() == '.') {
            ++pos_;
            name += '.' + Name("a setting name after '.'");
        }
        return name;
    }

    void Expect(char c, const std::string& context) {
        SkipBlanks();
        if (Peek() != c) Fail(std::string("expected '") + c + "' " + context);
        ++pos_;
    }

    ObjectDescription ParseObject(int depth) {
        // The root counts as level 1. The limit bounds the recursion, so a hostile or broken text
        // cannot exhaust the stack.
        if (depth > kMaxNesting) Fail("objects are nested more than " + std::to_string(kMaxNesting) + " levels deep");
        ObjectDescription object;
        // Callers have already skipped the blanks, so this is the line on which the word "object"
        // stands.
        object.line = line_;
        if (Name("'object'") != "object") Fail("expected 'object'");
        object.name = Name("the object's name");
        Expect(':', "between the object's name and its class");
        object.className = Name("the object's class");
        Expect('{', "to open the object's settings");
        for (;;) {
            SkipBlanks();
            if (AtEnd()) Fail("the settings of " + object.name + " are not closed by '}'");
            if (Peek() == '}') {
                ++pos_;
                return object;
            }
            const std::size_t mark = pos_;
            // Taken before the name is read, so that a later error about the setting points at its
            // name even if the value stands on another line.
            const int line = line_;
            const std::string name = DottedName();
            if (name == "object") {
                // The nested call reads the word "object" again itself. Only the position needs
                // resetting, since no newline was passed since the mark.
                pos_ = mark;
                object.children.push_back(ParseObject(depth + 1));
                continue;
            }
            Expect('=', "after the setting " + name);
            object.properties.push_back({name, ParseValue(), line});
        }
    }

    // The first character alone decides the kind of value. At the end of the text it is '\0',
    // which falls through to the error.
    DescriptionValue ParseValue() {
        SkipBlanks();
        DescriptionValue value;
        const char c = Peek();
        if (c == '"') {
            value.kind = DescriptionValue::Kind::String;
            value.text = QuotedString();
        } else if (c == '[') {
            value.kind = DescriptionValue::Kind::Set;
            value.items = SetItems();
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            value.kind = DescriptionValue::Kind::Integer;
            value.integer = Integer();
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            value.kind = DescriptionValue::Kind::Identifier;
            value.text = Name("a value");
        } else {
            Fail("expected a value: a number, a \"string\", a name or a [set]");
        }
        return value;
    }

    std::string QuotedString() {
        // Steps over the opening quote that ParseValue saw.
        ++pos_;
        std::string text;
        for (;;) {
            if (AtEnd() || Peek() == '\n') Fail("a string is not closed by '\"'");
            const char c = text_[pos_++];
            if (c == '"') return text;
            if (c == '\\') {
                // A backslash may escape only a quote or another backslash, so a\"b is read as a"b
                // and a \n is an error, not a newline.
                if (AtEnd() || (Peek() != '"' && Peek() != '\\')) Fail("only \\\" and \\\\ may follow '\\'");
                text += text_[pos_++];
            } else {
                text += c;
            }
        }
    }

    long long Integer() {
        const std::size_t start = pos_;
        if (Peek() == '-') ++pos_;
        while (!AtEnd() && std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
        long long value = 0;
        const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + pos_, value);
        // Catches a lone '-', which has no digits to convert, and a number outside the range of
        // long long.
        if (error != std::errc() || end != text_.data() + pos_) Fail("expected a whole number");
        // Without this test "12px" would be read as 12, followed by a setting named px.
        if (!AtEnd() && IsNameChar(Peek())) Fail("expected a whole number");
        return value;
    }

    // "[]" is an empty set. After a comma another member is required, so "[fsBold,]" is an error.
    std::vector<std::string> SetItems() {
        ++pos_;
        std::vector<std::string> items;
        SkipBlanks();
        if (Peek() == ']') {
            ++pos_;
            return items;
        }
        for (;;) {
            items.push_back(Name("a set member"));
            SkipBlanks();
            if (Peek() == ']') {
                ++pos_;
                return items;
            }
            Expect(',', "between set members");
        }
    }

    std::string_view text_;
    const std::string& source_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

}  // namespace

ObjectDescription ParseFormDescription(std::string_view text, const std::string& source) {
    return Parser(text, source).ParseDocument();
}

Exception DescriptionError(const std::string& source, int line, const std::string& what) {
    return Exception("Form description " + source + ", line " + std::to_string(line) + ": " + what);
}

// Writes a value much as it stands in a description, a set as "[a, b]". The text of a string goes
// out without its escapes.
std::string DescribeValue(const DescriptionValue& value) {
    switch (value.kind) {
        case DescriptionValue::Kind::Integer: return std::to_string(value.integer);
        case DescriptionValue::Kind::String: return '"' + value.text + '"';
        case DescriptionValue::Kind::Identifier: return value.text;
        case DescriptionValue::Kind::Set: {
            std::string text = "[";
            for (std::size_t i = 0; i < value.items.size(); ++i) text += (i ? ", " : "") + value.items[i];
            return text + "]";
        }
    }
    // Reached only by a kind outside the four cases above.
    return {};
}

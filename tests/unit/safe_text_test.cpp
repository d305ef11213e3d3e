// Text made safe to show: the report line's escapes and the JSON string of
// the same names side by side, the JSON string of any text a system may hand
// over, and the escapes reading back to the bytes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/safe_text.h"

namespace varnholt {
namespace {

std::string Json(std::string_view text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}

#define FFFD "\xEF\xBF\xBD"

struct SideBySide {
    const char* what;
    std::string_view name;
    const char* text;   // as a report line shows it where text is UTF-8
    const char* json;
    bool utf8Only;      // the ANSI code page keeps these bytes as they are
};

const SideBySide kSideBySide[] = {
    {"ESC", "a\x1B[2J", R"(a\x1B[2J)", R"("a\u001b[2J")", false},
    {"U+2028", "x\xE2\x80\xA8y", R"(x\u2028y)", R"("x\u2028y")", true},
    {"U+0085 (NEL)", "n\xC2\x85", R"(n\u0085)", R"("n\u0085")", true},
    {"U+009F, the last C1 control", "e\xC2\x9F", R"(e\u009F)", R"("e\u009f")", true},
    {"an overlong '/'", "o\xC0\xAF", R"(o\xC0\xAF)", "\"o" FFFD FFFD "\"", true},
    {"a lone surrogate (U+D800) in UTF-8", "s\xED\xA0\x80", R"(s\xED\xA0\x80)", "\"s" FFFD FFFD FFFD "\"", true},
    {"a truncated sequence (the euro sign cut)", "t\xE2\x82", R"(t\xE2\x82)", "\"t" FFFD "\"", true},
    {"the byte 0x9B (CSI in an 8-bit terminal)", "c\x9B" "2J", R"(c\x9B2J)", "\"c" FFFD "2J\"", true},
    {"the four characters \\x1B", R"(n\x1B)", R"(n\\x1B)", R"("n\\x1B")", false},
    {"a backslash before a byte that is not UTF-8", "b\\\x9B", R"(b\\\x9B)", "\"b\\\\" FFFD "\"", true},
    {"a backslash elsewhere", R"(C:\Net\a\)", R"(C:\Net\a\)", R"("C:\\Net\\a\\")", false},
};

TEST(SafeText, ReportLineAndJsonSideBySide) {
    for (const SideBySide& c : kSideBySide) {
        SCOPED_TRACE(c.what);
#ifdef _WIN32
        EXPECT_EQ(VisibleText(c.name), c.utf8Only ? std::string(c.name) : std::string(c.text));
#else
        EXPECT_EQ(VisibleText(c.name), c.text);
#endif
        EXPECT_EQ(Json(c.name), c.json);
    }
}

struct EscapeCase {
    const char* what;
    std::string_view text;
    const char* json;
};

// Escapes keep the true value; what is not UTF-8 becomes U+FFFD (written
// here as \xEF\xBF\xBD), one for each maximal ill-formed part.
const EscapeCase kEscapeCases[] = {
    {"plain text stays", "Intel(R) PRO/1000 MT", R"("Intel(R) PRO/1000 MT")"},
    {"empty", "", R"("")"},
    {"quotes and backslashes", R"(say "hi" \ C:\net)", R"("say \"hi\" \\ C:\\net")"},
    {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
    {"terminal control sequence", "\x1b[2J\x1b[31mOK", R"("\u001b[2J\u001b[31mOK")"},
    {"NUL, other C0 controls and DEL", std::string_view("a\0b\x01\x1f\x7f", 6), R"("a\u0000b\u0001\u001f\u007f")"},
    {"C1 controls: NEL and CSI", "e\xC2\x85x\xC2\x9B", R"("e\u0085x\u009b")"},
    {"the last C1 control, U+009F", "a\xC2\x9F" "b", R"("a\u009fb")"},
    {"line and paragraph separators", "e\xE2\x80\xA8Index=1\xE2\x80\xA9", R"("e\u2028Index=1\u2029")"},
    {"valid multibyte UTF-8 stays", "Netzwerkkarte f\xC3\xBCr \xE7\xBD\x91\xE5\x8D\xA1 \xF0\x9F\x98\x80",
     "\"Netzwerkkarte f\xC3\xBCr \xE7\xBD\x91\xE5\x8D\xA1 \xF0\x9F\x98\x80\""},
    {"U+00A0, the first character after the C1 controls, stays", "a\xC2\xA0" "b", "\"a\xC2\xA0" "b\""},
    {"a Latin-1 byte", "caf\xE9", "\"caf\xEF\xBF\xBD\""},
    {"a lone continuation byte", "a\x80" "b", "\"a\xEF\xBF\xBD" "b\""},
    {"a lead byte at the end", "a\xC3", "\"a\xEF\xBF\xBD\""},
    {"a cut three-byte sequence is one replacement", "\xE2\x82x", "\"\xEF\xBF\xBDx\""},
    {"an overlong slash", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
    {"an overlong three-byte form", "\xE0\x80\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    {"an encoded surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    {"above U+10FFFF", "\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    {"bytes that never start a character", "\xF5\xFF\xFE", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    {"a quote after a cut sequence is still escaped", "\xF0\x9F\"", "\"\xEF\xBF\xBD\\\"\""},
};

TEST(SafeText, JsonEscapesHostileText) {
    for (const auto& c : kEscapeCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Json(c.text), c.json);
    }
}

// The bytes a report line stands for, read by the documented rule: \\ is a
// backslash, \xHH a byte, \uHHHH a character in UTF-8, anything else itself.
std::string ReadBack(std::string_view line) {
    std::string bytes;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto hex = [&](std::size_t digits) {
            const auto value = static_cast<unsigned>(std::stoul(std::string(line.substr(i + 2, digits)), nullptr, 16));
            i += 1 + digits;
            return value;
        };
        if (line[i] != '\\' || i + 1 == line.size()) {
            bytes += line[i];
        } else if (line[i + 1] == '\\') {
            bytes += '\\';
            ++i;
        } else if (line[i + 1] == 'x') {
            bytes += static_cast<char>(hex(2));
        } else if (line[i + 1] == 'u') {
            const unsigned c = hex(4);
            if (c < 0x800) {
                bytes += static_cast<char>(0xC0 | c >> 6);
            } else {
                bytes += static_cast<char>(0xE0 | c >> 12);
                bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            }
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes += '\\';
        }
    }
    return bytes;
}

// Every string of up to three bytes from an alphabet of the bytes that
// matter: each line reads back to its bytes, and (where text is UTF-8) is
// valid UTF-8 holding nothing that acts instead of showing.
TEST(SafeText, EveryReportLineReadsBackToItsBytes) {
    const std::string_view alphabet("\\xuA\x1B\x7F\x80\x85\x9B\xA8\xC2\xE2\xED\xA0\xF0\xFF", 16);
    std::string name;
    const auto check = [&] {
        const std::string line = VisibleText(name);
        ASSERT_EQ(ReadBack(line), name) << line;
#ifndef _WIN32
        std::string storage;
        ASSERT_EQ(ValidUtf8(line, storage).data(), line.data()) << line;
        for (std::string_view rest = line; !rest.empty();) {
            const Utf8Character c = DecodeUtf8(rest);
            ASSERT_FALSE(ActsInsteadOfShowing(c.codePoint)) << line;
            rest.remove_prefix(c.length);
        }
#endif
    };
    for (char a : alphabet) {
        for (char b : alphabet) {
            for (char c : alphabet) {
                name = {a};
                check();
                name = {a, b};
                check();
                name = {a, b, c};
                check();
            }
        }
    }
}

}  // namespace
}  // namespace varnholt

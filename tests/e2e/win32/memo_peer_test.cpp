// The Win32 text box behind TMemo's lines, in a real (hidden) main form: a
// line added outside an update goes at the end of the text, after a line
// break when the text does not end with one, wherever the caret is; a line
// that the box cannot take is an error.
#include <gtest/gtest.h>

#include <string>

#include "Unit1.h"
#include "base/exception.h"
#include "ui/win32/win32_backend.h"

// After the class library's headers: <windows.h> defines some of their names.
#include <windows.h>

namespace {

ui::win32::Win32Backend backend;
TApplication application(backend);

struct AddCase {
    const char* name;
    std::string before;
    std::string after;  // once "x" is added
};

// The main form's text box; the form is made by the first test that asks.
HWND Memo() {
    if (Form1 == nullptr) Application->CreateForm(Form1);
    return FindWindowExA(FindWindowA(nullptr, "Varnholt"), nullptr, "Edit", nullptr);
}

class MemoPeerTest : public ::testing::TestWithParam<AddCase> {};

TEST_P(MemoPeerTest, AddAppendsTheLineAtTheEnd) {
    ASSERT_NE(Memo(), nullptr);
    SetWindowTextA(Memo(), GetParam().before.c_str());
    SendMessageA(Memo(), EM_SETSEL, 0, 0);
    Form1->Memo1->Lines().Add("x");
    char text[4096] = {};
    GetWindowTextA(Memo(), text, sizeof text);
    EXPECT_EQ(std::string(text), GetParam().after);
}

// A long line wraps in the box: its last row is not the text's last line break.
const std::string kLong(700, 'a');

INSTANTIATE_TEST_SUITE_P(
    Texts, MemoPeerTest,
    ::testing::Values(AddCase{"Empty", "", "x\r\n"}, AddCase{"EndsWithLineBreak", "a\r\n", "a\r\nx\r\n"},
                      AddCase{"EndsWithoutLineBreak", "a\r\nb", "a\r\nb\r\nx\r\n"},
                      AddCase{"EndsWithBareLineFeed", "a\n", "a\nx\r\n"},
                      AddCase{"WrappedLine", kLong, kLong + "\r\nx\r\n"},
                      AddCase{"WrappedLineWithBreak", kLong + "\r\n", kLong + "\r\nx\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The box refuses text beyond its limit, as it does when its memory runs
// out: the line is an error and the box keeps the text it had.
struct LimitCase {
    const char* name;
    WPARAM limit;
    bool fits;
};

class MemoLimitTest : public ::testing::TestWithParam<LimitCase> {
protected:
    void TearDown() override { SendMessageA(Memo(), EM_SETLIMITTEXT, 0, 0); }
};

TEST_P(MemoLimitTest, ALineTheBoxCannotTakeIsAnError) {
    ASSERT_NE(Memo(), nullptr);
    SetWindowTextA(Memo(), "a\r\n");
    SendMessageA(Memo(), EM_SETLIMITTEXT, GetParam().limit, 0);
    std::string message;
    try {
        Form1->Memo1->Lines().Add("bcd");
    } catch (const Exception& e) {
        message = e.Message();
    }
    char text[64] = {};
    GetWindowTextA(Memo(), text, sizeof text);
    if (GetParam().fits) {
        EXPECT_EQ(message, "");
        EXPECT_EQ(std::string(text), "a\r\nbcd\r\n");
    } else {
        EXPECT_EQ(message, "Text exceeds memo capacity");
        EXPECT_EQ(std::string(text), "a\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, MemoLimitTest,
                         ::testing::Values(LimitCase{"Exactly", 8, true}, LimitCase{"OneShort", 7, false},
                                           LimitCase{"Full", 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

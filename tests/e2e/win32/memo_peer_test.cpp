// The Win32 text box behind TMemo's lines, in a real (hidden) main form: a
// line added outside an update goes at the end of the text, after a line
// break when the text does not end with one, wherever the caret is.
#include <gtest/gtest.h>

#include <string>

#include "Unit1.h"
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

class MemoPeerTest : public ::testing::TestWithParam<AddCase> {
protected:
    static void SetUpTestSuite() {
        if (Form1 == nullptr) Application->CreateForm(Form1);
    }
    static HWND Memo() { return FindWindowExA(FindWindowA(nullptr, "Varnholt"), nullptr, "Edit", nullptr); }
};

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

}  // namespace

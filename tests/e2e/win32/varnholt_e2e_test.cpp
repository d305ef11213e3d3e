// End-to-end tests of Varnholt.exe under Wine: the real program, started as
// the shell would, driven by real mouse and keyboard input and read from
// outside through its windows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "report/adapter_report.h"
#include "report/string_line_list.h"
#include "e2e_support.h"
#include "testing/failure_injecting_source.h"
#include "ui/core/layout_scaling.h"

using namespace e2e;

namespace {

std::string Program(const char* variable) {
    const std::string path = PathFromEnvironment(variable);
    EXPECT_FALSE(path.empty()) << variable << " is not set";
    return path;
}

std::string BoxText(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

// What varnholt-report.exe prints on this machine: the lines the window shows.
const std::vector<std::string>& SystemReportLines() {
    static const std::vector<std::string> lines = SplitLines(OutputOf(Program("VARNHOLT_REPORT_EXE")), "\n");
    return lines;
}

// The lines of VarnholtFailing.exe's first report (cut by the failure) and
// of the next one.
struct InjectedReports {
    std::vector<std::string> beforeFailure;
    std::vector<std::string> complete;
};

InjectedReports ReportsWithFailure(const std::string& mode, std::uint32_t adapters = 2) {
    varnholt::FailureInjectingSource source(mode, adapters);
    varnholt::StringLineList lines;
    InjectedReports reports;
    try {
        varnholt::WriteAdapterReport(source, lines);
    } catch (...) {
    }
    reports.beforeFailure = lines.Lines();
    varnholt::WriteAdapterReport(source, lines);
    reports.complete = lines.Lines();
    return reports;
}

RECT ScreenRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

SIZE ClientSize(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    return {rect.right, rect.bottom};
}

::testing::AssertionResult RectIs(const RECT& rect, int left, int top, int width, int height) {
    if (rect.left == left && rect.top == top && rect.right - rect.left == width && rect.bottom - rect.top == height) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "rect " << rect.left << "," << rect.top << " "
                                         << rect.right - rect.left << "x" << rect.bottom - rect.top << ", expected "
                                         << left << "," << top << " " << width << "x" << height;
}

// A folder of the given name below the build's artifact folder, for copies
// of the programs.
std::string ArtifactFolder(const std::string& name) {
    const std::string folder = PathFromEnvironment("VARNHOLT_ARTIFACT_DIR") + "\\" + name;
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

class VarnholtTest : public ::testing::Test {
protected:
    void Start(int showCommand = -1, const char* exeVariable = "VARNHOLT_EXE", const Environment& environment = {}) {
        StartAt(Program(exeVariable), showCommand, environment);
    }

    void StartAt(const std::string& exe, int showCommand = -1, const Environment& environment = {}) {
        process_ = std::make_unique<Process>(exe, showCommand, environment);
        ASSERT_TRUE(process_->Started());
        form_ = process_->FindWindowCaptioned("Varnholt");
        ASSERT_NE(form_, nullptr) << "no window captioned Varnholt";
        memo_ = ChildOfClass(form_, "Edit");
        button_ = ChildOfClass(form_, "Button");
        ASSERT_NE(memo_, nullptr);
        ASSERT_NE(button_, nullptr);
    }

    void TearDown() override {
        if (form_ != nullptr && process_->VisibleWindows().size() == 1) {
            PostMessageA(form_, WM_CLOSE, 0, 0);
            process_->WaitForExit(5000);
        }
    }

    HWND Focus() const { return FocusOf(process_->ThreadId()); }
    bool WaitForFocus(HWND control) const {
        return WaitUntil([&] { return Focus() == control; }, 5000);
    }
    // The first window of the process to have focus when the test starts
    // typing; waits for the window to take it.
    void Foreground() const { ASSERT_TRUE(MakeForeground(form_)); }

    std::string MemoText() const { return TextOf(memo_); }
    // Waits for the text box to hold exactly `lines`, then compares line by line.
    void ExpectMemoLines(const std::vector<std::string>& lines) const {
        WaitUntil([&] { return MemoText() == BoxText(lines); });
        const std::string text = MemoText();
        EXPECT_TRUE(SameLines(SplitLines(text, "\r\n"), lines));
        EXPECT_TRUE(text == BoxText(lines)) << "each line ends with CR LF";
    }

    static ::testing::AssertionResult SameLines(const std::vector<std::string>& actual,
                                                const std::vector<std::string>& expected) {
        if (actual == expected) return ::testing::AssertionSuccess();
        std::size_t i = 0;
        while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
        auto failure = ::testing::AssertionFailure();
        failure << actual.size() << " lines, expected " << expected.size() << "; line " << i + 1 << " is ";
        if (i < actual.size()) failure << "\"" << actual[i] << "\""; else failure << "missing";
        failure << ", expected ";
        if (i < expected.size()) failure << "\"" << expected[i] << "\""; else failure << "none";
        return failure;
    }

    std::unique_ptr<Process> process_;
    HWND form_ = nullptr;
    HWND memo_ = nullptr;
    HWND button_ = nullptr;
};

TEST_F(VarnholtTest, OpensAsDesigned) {
    ASSERT_NO_FATAL_FAILURE(Start());

    EXPECT_EQ(ScreenRect(form_).left, 192);
    EXPECT_EQ(ScreenRect(form_).top, 107);
    EXPECT_EQ(ClientSize(form_).cx, 441);
    EXPECT_EQ(ClientSize(form_).cy, 441);
    EXPECT_TRUE(RectIs(RectInParent(memo_), 8, 8, 425, 377));
    EXPECT_TRUE(RectIs(RectInParent(button_), 328, 400, 105, 33));

    const LONG formStyle = GetWindowLongA(form_, GWL_STYLE);
    EXPECT_EQ(formStyle & WS_CAPTION, WS_CAPTION);
    EXPECT_EQ(formStyle & WS_THICKFRAME, 0);
    EXPECT_EQ(formStyle & WS_MAXIMIZEBOX, 0);
    EXPECT_EQ(formStyle & (WS_MINIMIZEBOX | WS_SYSMENU), WS_MINIMIZEBOX | WS_SYSMENU);
    EXPECT_EQ(GetWindowLongA(form_, GWL_EXSTYLE) & WS_EX_CONTEXTHELP, 0);
    const auto formProbe = Probe(form_);
    ASSERT_TRUE(formProbe.has_value());
    EXPECT_EQ(formProbe->bigIcon.cx, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(formProbe->smallIcon.cx, GetSystemMetrics(SM_CXSMICON));

    const LONG memoStyle = GetWindowLongA(memo_, GWL_STYLE);
    EXPECT_NE(GetWindowLongA(memo_, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
    for (const LONG bit : {ES_MULTILINE, ES_WANTRETURN, ES_AUTOVSCROLL, WS_HSCROLL, WS_VSCROLL, WS_TABSTOP}) {
        EXPECT_NE(memoStyle & bit, 0) << std::hex << bit;
    }
    for (const LONG bit : {ES_READONLY, ES_AUTOHSCROLL, ES_NOHIDESEL}) EXPECT_EQ(memoStyle & bit, 0) << std::hex << bit;
    EXPECT_EQ(MemoText(), "");

    const LONG buttonStyle = GetWindowLongA(button_, GWL_STYLE);
    EXPECT_EQ(buttonStyle & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_NE(buttonStyle & WS_TABSTOP, 0);
    EXPECT_EQ(TextOf(button_), "Start");

    for (HWND control : {memo_, button_}) {
        const auto probe = Probe(control);
        ASSERT_TRUE(probe.has_value() && probe->hasFont) << ClassOf(control);
        EXPECT_EQ(probe->font.lfHeight, -11);
        EXPECT_STREQ(probe->font.lfFaceName, "MS Sans Serif");
        EXPECT_EQ(probe->font.lfCharSet, DEFAULT_CHARSET);
    }
    const auto buttonProbe = Probe(button_);
    ASSERT_TRUE(buttonProbe.has_value());
    EXPECT_TRUE(buttonProbe->commonControls6) << "Start is not a Common Controls 6 button: it draws unthemed";
}

TEST_F(VarnholtTest, TabMovesTheFocusBetweenStartAndTheBox) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(WaitForFocus(button_)) << "Start has not the focus at start";
    Foreground();
    PressKey(VK_TAB);
    EXPECT_TRUE(WaitForFocus(memo_));
    PressKey(VK_TAB);
    EXPECT_TRUE(WaitForFocus(button_));
    PressKey(VK_TAB, VK_SHIFT);
    EXPECT_TRUE(WaitForFocus(memo_));
    EXPECT_EQ(MemoText(), "") << "Tab reached the box";

    // Activated again after another program's window, the form gives the
    // focus back to the box.
    Process other(Program("VARNHOLT_EXE"));
    const HWND otherForm = other.FindWindowCaptioned("Varnholt");
    ASSERT_NE(otherForm, nullptr);
    ASSERT_TRUE(MakeForeground(otherForm));
    ASSERT_TRUE(MakeForeground(form_));
    EXPECT_TRUE(WaitForFocus(memo_));
}

// Each way of pressing Start writes the system's report.
enum class Press { MouseClick, Enter, Space };

class StartPressTest : public VarnholtTest, public ::testing::WithParamInterface<Press> {};

TEST_P(StartPressTest, WritesTheSystemReport) {
    ASSERT_FALSE(SystemReportLines().empty()) << "varnholt-report.exe printed nothing";
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitForFocus(button_));
    Foreground();
    switch (GetParam()) {
        case Press::MouseClick: ClickCentre(button_); break;
        case Press::Enter: PressKey(VK_RETURN); break;
        case Press::Space: PressKey(VK_SPACE); break;
    }
    ExpectMemoLines(SystemReportLines());

    if (GetParam() == Press::MouseClick) {
        const std::string dir = PathFromEnvironment("VARNHOLT_ARTIFACT_DIR");
        Sleep(Scaled(500));  // the window repaints after the report
        EXPECT_TRUE(SaveScreenshot(form_, dir + "\\varnholt-report.png"));
    }
}

std::string PressName(const ::testing::TestParamInfo<Press>& info) {
    static const char* const names[] = {"MouseClick", "Enter", "Space"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Presses, StartPressTest, ::testing::Values(Press::MouseClick, Press::Enter, Press::Space),
                         PressName);

TEST_F(VarnholtTest, KeysInTheBoxEditItAndTheReportReplacesTheText) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitForFocus(button_));
    Foreground();
    PressKey(VK_TAB);
    ASSERT_TRUE(WaitForFocus(memo_));

    // Enter breaks the line; Esc and Alt+S do nothing. The last letter shows
    // that every key before it was handled.
    PressKey(VK_RETURN);
    TypeText("ab");
    PressKey(VK_ESCAPE);
    PressKey('S', VK_MENU);
    TypeText("c");
    EXPECT_TRUE(WaitUntil([&] { return MemoText() == "\r\nabc"; })) << MemoText();
    EXPECT_EQ(Focus(), memo_);

    // On Start too, Esc and Alt+S do nothing; the Tab after them arrives.
    PressKey(VK_TAB);
    ASSERT_TRUE(WaitForFocus(button_));
    PressKey(VK_ESCAPE);
    PressKey('S', VK_MENU);
    PressKey(VK_TAB);
    EXPECT_TRUE(WaitForFocus(memo_));
    EXPECT_EQ(MemoText(), "\r\nabc");
    EXPECT_EQ(process_->VisibleWindows().size(), 1u);

    // The report replaces the typed text.
    ClickCentre(button_);
    ExpectMemoLines(SystemReportLines());

    // A second press clears the first report: with the caret moved to the
    // start, the new report leaves it at the end of one report.
    SendMessageA(memo_, EM_SETSEL, 0, 0);
    ClickCentre(button_);
    EXPECT_TRUE(WaitUntil([&] {
        DWORD start = 0, end = 0;
        SendMessageA(memo_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return start > 0 && start == end;
    }));
    ExpectMemoLines(SystemReportLines());
}

// Show commands given in the start-up information.
struct ShowCase {
    const char* name;
    int command;  // < 0: none given
};

class ShowCommandTest : public VarnholtTest, public ::testing::WithParamInterface<ShowCase> {
protected:
    void ExpectNormalPlacement() const {
        EXPECT_FALSE(IsIconic(form_));
        EXPECT_FALSE(IsZoomed(form_));
        const RECT rect = ScreenRect(form_);
        EXPECT_EQ(rect.left, 192);
        EXPECT_EQ(rect.top, 107);
        EXPECT_EQ(ClientSize(form_).cx, 441);
        EXPECT_EQ(ClientSize(form_).cy, 441);
    }
};

TEST_P(ShowCommandTest, ShowsTheWindowAsAsked) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam().command));
    switch (GetParam().command) {
        case SW_SHOWMAXIMIZED:
            EXPECT_TRUE(WaitUntil([&] { return IsZoomed(form_) != 0; }));
            EXPECT_TRUE(WaitForFocus(button_));
            break;
        case SW_SHOWMINNOACTIVE:
            // Minimised and inactive until restored; then as designed, with
            // the focus on Start.
            EXPECT_TRUE(IsIconic(form_));
            EXPECT_NE(GetForegroundWindow(), form_);
            PostMessageA(form_, WM_SYSCOMMAND, SC_RESTORE, 0);
            // The style loses WS_MINIMIZE before the window is moved back:
            // wait for both.
            EXPECT_TRUE(WaitUntil([&] { return !IsIconic(form_) && ClientSize(form_).cx > 0; }));
            ExpectNormalPlacement();
            EXPECT_TRUE(WaitForFocus(button_));
            break;
        default:
            ExpectNormalPlacement();
            EXPECT_TRUE(WaitForFocus(button_));
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, ShowCommandTest,
                         ::testing::Values(ShowCase{"None", -1}, ShowCase{"Normal", SW_SHOWNORMAL},
                                           ShowCase{"Default", SW_SHOWDEFAULT},
                                           ShowCase{"Maximized", SW_SHOWMAXIMIZED},
                                           ShowCase{"MinNoActive", SW_SHOWMINNOACTIVE}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each way of closing ends the program with exit code 0 and asks nothing,
// even with text in the box.
enum class CloseBy { Message, SystemCommand, AltF4 };

class CloseTest : public VarnholtTest, public ::testing::WithParamInterface<CloseBy> {};

TEST_P(CloseTest, EndsTheProgramWithoutAQuestion) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitForFocus(button_));
    Foreground();
    PressKey(VK_TAB);
    TypeText("unsaved");
    ASSERT_TRUE(WaitUntil([&] { return MemoText() == "unsaved"; }));
    switch (GetParam()) {
        case CloseBy::Message: PostMessageA(form_, WM_CLOSE, 0, 0); break;
        case CloseBy::SystemCommand: PostMessageA(form_, WM_SYSCOMMAND, SC_CLOSE, 0); break;
        case CloseBy::AltF4: PressKey(VK_F4, VK_MENU); break;
    }
    EXPECT_EQ(process_->WaitForExit(10000), std::optional<DWORD>(0));
}

std::string CloseName(const ::testing::TestParamInfo<CloseBy>& info) {
    static const char* const names[] = {"Message", "SystemCommand", "AltF4"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseTest, ::testing::Values(CloseBy::Message, CloseBy::SystemCommand, CloseBy::AltF4),
                         CloseName);

// A failure in the report: the lines written before it stay, the message
// box (if any) names it, and the window goes on working.
class ReportFailureTest : public VarnholtTest, public ::testing::WithParamInterface<varnholt::InjectedFailure> {};

TEST_P(ReportFailureTest, IsShownAndTheWindowGoesOn) {
    const InjectedReports reports = ReportsWithFailure(GetParam().mode);
    ASSERT_FALSE(reports.beforeFailure.empty());
    ASSERT_NO_FATAL_FAILURE(Start(-1, "VARNHOLT_FAILING_EXE", {{"VARNHOLT_TEST_FAILURE", GetParam().mode}}));
    ClickCentre(button_);

    if (GetParam().shownText != nullptr) {
        const HWND box = process_->FindMessageBox();
        ASSERT_NE(box, nullptr) << "no message box";
        const MessageBoxContent content = ReadMessageBox(box);
        EXPECT_EQ(content.caption, "Varnholtfailing");
        EXPECT_EQ(content.text, GetParam().shownText);
        EXPECT_EQ(GetWindow(box, GW_OWNER), form_);
        ExpectMemoLines(reports.beforeFailure);
        PressOk(box);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
    } else {
        ExpectMemoLines(reports.beforeFailure);
    }

    ClickCentre(button_);
    ExpectMemoLines(reports.complete);
    EXPECT_EQ(process_->VisibleWindows(), std::vector<HWND>{form_});
}

INSTANTIATE_TEST_SUITE_P(Failures, ReportFailureTest, ::testing::ValuesIn(varnholt::kInjectedFailures),
                         [](const auto& info) { return std::string(info.param.mode); });

// A report far longer than a text box holds by default arrives whole, in
// about the time of one WM_SETTEXT (see bench/win32).
TEST_F(VarnholtTest, ALongReportArrivesWhole) {
    const std::vector<std::string> lines = ReportsWithFailure("", 2000).complete;
    ASSERT_GT(BoxText(lines).size(), 200000u);
    ASSERT_NO_FATAL_FAILURE(Start(-1, "VARNHOLT_FAILING_EXE", {{"VARNHOLT_TEST_ADAPTERS", "2000"}}));
    ClickCentre(button_);
    ExpectMemoLines(lines);
}

// A failure while starting: one box, no window, exit code 0.
struct StartupFailureCase {
    const char* exeVariable;
    const char* caption;
    const char* text;
};

class StartupFailureTest : public ::testing::TestWithParam<StartupFailureCase> {};

TEST_P(StartupFailureTest, ShowsOneBoxAndExits) {
    Process process(Program(GetParam().exeVariable));
    ASSERT_TRUE(process.Started());
    const HWND box = process.FindMessageBox();
    ASSERT_NE(box, nullptr) << "no message box";
    const MessageBoxContent content = ReadMessageBox(box);
    EXPECT_EQ(content.caption, GetParam().caption);
    EXPECT_EQ(content.text, GetParam().text);
    EXPECT_EQ(process.VisibleWindows(), std::vector<HWND>{box});
    PressOk(box);
    EXPECT_EQ(process.WaitForExit(), std::optional<DWORD>(0));
}

INSTANTIATE_TEST_SUITE_P(
    Builds, StartupFailureTest,
    ::testing::Values(StartupFailureCase{"VARNHOLT_NOFORM_EXE", "Varnholtnoform", "Resource TForm1 not found."},
                      StartupFailureCase{"VARNHOLT_STARTUP_THROW_EXE", "Varnholtstartupthrow", ""}),
    [](const auto& info) { return std::string(info.param.caption); });

// The title lower-cases every letter of the ANSI code page after the first,
// not only A to Z, as the caption of the error box shows.
TEST(ApplicationTitle, LowerCasesEveryLetterOfTheCodePage) {
    if (GetACP() != 1252) GTEST_SKIP() << "the names below are Windows-1252 text; this code page is " << GetACP();
    const std::string exe = ArtifactFolder("title") + "\\NOFORM\xC4\xD6.exe";
    ASSERT_TRUE(CopyFileA(Program("VARNHOLT_NOFORM_EXE").c_str(), exe.c_str(), FALSE)) << exe;
    Process process(exe);
    ASSERT_TRUE(process.Started());
    const HWND box = process.FindMessageBox();
    ASSERT_NE(box, nullptr) << "no message box";
    EXPECT_EQ(ReadMessageBox(box).caption, "Noform\xE4\xF6");
    PressOk(box);
    EXPECT_EQ(process.WaitForExit(), std::optional<DWORD>(0));
}

// Files saved beside a program under system DLLs' names, as a browser saves
// everything into one downloads folder: iphlpapi.dll, whose queries the
// program makes, and uxtheme.dll, which the system loads by name once a
// window is up. Neither may be loaded, and the program reports as it does
// without them. Windows itself looks in the program's folder first for a
// DLL outside its list of known DLLs; Wine must be told to do the same
// (WINEDLLOVERRIDES=iphlpapi,uxtheme=n,b), when the test process starts,
// since Wine reads it only then.
class PlantedDllTest : public VarnholtTest {
protected:
    void SetUp() override {
        const bool underWine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
        const char* overrides = std::getenv("WINEDLLOVERRIDES");
        if (underWine) {
            ASSERT_TRUE(overrides != nullptr && std::string(overrides).find("iphlpapi,uxtheme=n,b") != std::string::npos)
                << "run with WINEDLLOVERRIDES=iphlpapi,uxtheme=n,b, or Wine never loads the planted DLLs";
        }
    }

    // A copy of the program that `exeVariable` names, alone in the folder
    // `name` with the planted DLLs.
    std::string CopyWithPlantedDlls(const char* exeVariable, const std::string& name) {
        folder_ = ArtifactFolder(name);
        for (const std::string& marker : Markers()) DeleteFileA((folder_ + "\\" + marker).c_str());
        const std::string planted = Program("VARNHOLT_PLANTED_DLL");
        for (const char* dll : {"iphlpapi.dll", "uxtheme.dll"}) {
            EXPECT_TRUE(CopyFileA(planted.c_str(), (folder_ + "\\" + dll).c_str(), FALSE)) << dll;
        }
        const std::string program = Program(exeVariable);
        const std::string exe = folder_ + program.substr(program.find_last_of('\\'));
        EXPECT_TRUE(CopyFileA(program.c_str(), exe.c_str(), FALSE)) << exe;
        return exe;
    }

    // The marker files that loaded DLLs left in the folder.
    std::vector<std::string> Markers() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found{};
        const HANDLE search = FindFirstFileA((folder_ + "\\*.loaded").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        do names.push_back(found.cFileName); while (FindNextFileA(search, &found));
        FindClose(search);
        return names;
    }

    std::string folder_;
};

TEST_F(PlantedDllTest, TheCommandLineReportLoadsNone) {
    ASSERT_FALSE(SystemReportLines().empty()) << "varnholt-report.exe printed nothing";
    const std::string exe = CopyWithPlantedDlls("VARNHOLT_REPORT_EXE", "planted-report");
    std::optional<DWORD> exitCode;
    const std::string output = OutputOf(exe, {}, &exitCode);
    EXPECT_EQ(exitCode, std::optional<DWORD>(0));
    EXPECT_TRUE(SameLines(SplitLines(output, "\n"), SystemReportLines()));
    EXPECT_EQ(Markers(), std::vector<std::string>{});
}

TEST_F(PlantedDllTest, TheWindowLoadsNone) {
    ASSERT_FALSE(SystemReportLines().empty()) << "varnholt-report.exe printed nothing";
    const std::string exe = CopyWithPlantedDlls("VARNHOLT_EXE", "planted-window");
    ASSERT_NO_FATAL_FAILURE(StartAt(exe));
    ClickCentre(button_);
    ExpectMemoLines(SystemReportLines());
    EXPECT_EQ(Markers(), std::vector<std::string>{});
}

// Run in a Wine prefix set to 120 pixels per inch: the font grows with the
// density and the layout with the font's measured height.
TEST_F(VarnholtTest, HighDensityScalesFontAndLayout) {
    HDC screen = GetDC(nullptr);
    const int ppi = GetDeviceCaps(screen, LOGPIXELSY);
    ASSERT_EQ(ppi, 120) << "run this test in a prefix set to 120 pixels per inch";
    const int fontHeight = ui::MulDiv(-11, ppi, 96);
    HFONT font = CreateFontA(fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
    const HGDIOBJ previous = SelectObject(screen, font);
    SIZE zero{};
    GetTextExtentPoint32A(screen, "0", 1, &zero);
    SelectObject(screen, previous);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    const auto scaled = [&](int value) { return ui::MulDiv(value, zero.cy, 13); };

    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(ScreenRect(form_).left, 192);
    EXPECT_EQ(ScreenRect(form_).top, 107);
    EXPECT_EQ(ClientSize(form_).cx, scaled(441));
    EXPECT_EQ(ClientSize(form_).cy, scaled(441));
    EXPECT_TRUE(RectIs(RectInParent(memo_), scaled(8), scaled(8), scaled(425), scaled(377)));
    EXPECT_TRUE(RectIs(RectInParent(button_), scaled(328), scaled(400), scaled(105), scaled(33)));
    for (HWND control : {memo_, button_}) {
        const auto probe = Probe(control);
        ASSERT_TRUE(probe.has_value() && probe->hasFont) << ClassOf(control);
        EXPECT_EQ(probe->font.lfHeight, -14);
    }
    RecordProperty("measured_zero_height", static_cast<int>(zero.cy));
}

}  // namespace

int main(int argc, char** argv) {
    // Coordinates and densities as the screen has them.
    SetProcessDPIAware();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The Linux program end to end: each test starts the real executable in an
// X display of its own and works it as a person would, with mouse clicks and
// key presses, reading the text box and the error boxes through the
// clipboard. Error boxes are read by moving the focus to their message
// (selectable) and copying it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "report/adapter_report.h"
#include "report/string_line_list.h"
#include "testing/failure_injecting_source.h"
#include "ui/core/exception_display.h"
#include "x_session.h"

namespace {

using e2e::Process;
using e2e::Rect;
using e2e::Seconds;
using e2e::WindowId;

// Settings of the programs' environment: no accessibility bus to wait for,
// always the X display.
std::vector<std::pair<std::string, std::string>> ProgramEnvironment(const std::string& failure = "") {
    return {{"VARNHOLT_TEST_FAILURE", failure}, {"NO_AT_BRIDGE", "1"}, {"GDK_BACKEND", "x11"},
            {"WAYLAND_DISPLAY", ""}};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The text box after the failure test build's first report with `failure`
// injected, each line ended by a line break.
std::string FixtureReport(const std::string& failure) {
    varnholt::FailureInjectingSource source(failure);
    varnholt::StringLineList lines;
    try {
        varnholt::WriteAdapterReport(source, lines);
    } catch (...) {
        // The lines written up to the failure stay.
    }
    return lines.Text("\n");
}

class ProgramTest : public ::testing::Test {
protected:
    e2e::XSession x;

    void SetUp() override {
        if (auto why = x.Start()) GTEST_SKIP() << "No virtual X display for the window tests: " << *why;
    }

    // Points in the main window, from the form's layout (client area 441 x 441).
    static std::pair<int, int> Scaled(const Rect& window, int x, int y) {
        return {window.x + x * window.width / 441, window.y + y * window.height / 441};
    }
    void ClickStart(const Rect& window) {
        const auto [x0, y0] = Scaled(window, 380, 416);
        x.Click(x0, y0);
    }
    // Clicks into the text box, selects everything and copies it.
    std::optional<std::string> ReadMemo(const Rect& window) {
        const auto [x0, y0] = Scaled(window, 200, 200);
        x.Click(x0, y0);
        return x.Copy("ctrl+a ctrl+c");
    }
    // Moves the focus from the OK button back to the message and copies it.
    std::optional<std::string> ReadErrorBox(WindowId box, Seconds timeout = Seconds(20)) {
        x.Focus(box);
        return x.Copy("shift+Tab ctrl+c", timeout);
    }
    // Back to the OK button, and Enter.
    bool PressOk(WindowId box) {
        x.Keys("Tab Return");
        return x.WaitUntilGone(box);
    }
};

TEST_F(ProgramTest, WindowShowsTheSystemReportAsVarnholtReportPrintsIt) {
    Process program(VARNHOLT_EXE, ProgramEnvironment());
    const auto window = x.WaitForWindow("Varnholt");
    ASSERT_TRUE(window) << program.Stderr();
    const Rect geometry = x.Geometry(*window);
    EXPECT_EQ(geometry.width, 441);
    EXPECT_EQ(geometry.height, 441);
    // No window manager moves it from where the form puts it.
    EXPECT_EQ(geometry.x, 192);
    EXPECT_EQ(geometry.y, 107);
    const auto [minimum, maximum] = x.SizeLimits(*window);
    EXPECT_EQ((std::vector<int>{minimum.width, minimum.height, maximum.width, maximum.height}),
              (std::vector<int>{441, 441, 441, 441}));
    EXPECT_TRUE(x.HasProperty(*window, "_NET_WM_ICON"));

    ClickStart(geometry);
    int status = 0;
    const std::string report = e2e::Output(e2e::Quoted(VARNHOLT_REPORT_EXE) + " 2>/dev/null", &status);
    if (status == 0) {
        const auto text = ReadMemo(geometry);
        ASSERT_TRUE(text) << "nothing copied from the text box";
        EXPECT_EQ(Lines(*text), Lines(report));
        EXPECT_EQ(*text, report);
    } else {
        // The window shows the failure that varnholt-report prints.
        std::string message = e2e::Output(e2e::Quoted(VARNHOLT_REPORT_EXE) + " 2>&1 >/dev/null");
        const std::string prefix = "varnholt-report: ";
        ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
        message = message.substr(prefix.size(), message.size() - prefix.size() - 1);
        const auto box = x.WaitForWindow("varnholt");
        ASSERT_TRUE(box);
        EXPECT_EQ(ReadErrorBox(*box).value_or("<nothing copied>"), ui::ExceptionDisplayText(message));
        EXPECT_TRUE(PressOk(*box));
    }
    // A picture of the window with its report, caret at the top, for a look.
    x.Keys("ctrl+Home");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(x.Screenshot(VARNHOLT_ARTIFACT_DIR "/varnholt-window.png"));

    x.Close(*window);
    EXPECT_EQ(program.WaitForExit(Seconds(30)), 0) << program.Stderr();
}

TEST_F(ProgramTest, KeyboardAndMouseWorkTheWindowAsDesigned) {
    const std::string report = FixtureReport("");
    Process program(VARNHOLT_FAILING_EXE, ProgramEnvironment());
    const auto window = x.WaitForWindow("Varnholt");
    ASSERT_TRUE(window) << program.Stderr();
    const Rect geometry = x.Geometry(*window);
    x.Focus(*window);

    // Start has the focus when the window opens: Enter presses it.
    x.Keys("Return");
    // Tab goes on to the text box, where Enter breaks the line; Esc and
    // Alt+S do nothing there, nor on Start, where Tab comes back to.
    x.Keys("Tab ctrl+End");
    x.Type("typed");
    x.Keys("Return");
    x.Type("more");
    x.Keys("Escape alt+s Tab Escape alt+s");
    EXPECT_EQ(ReadMemo(geometry), report + "typed\nmore");
    EXPECT_EQ(x.WindowTitles(), std::vector<std::string>{"Varnholt"});

    // From the text box Tab goes to Start, and space presses it: the next
    // report replaces what was typed. So does a click.
    x.Keys("Tab space");
    EXPECT_EQ(ReadMemo(geometry), report);
    x.Type("replaced");
    ClickStart(geometry);
    EXPECT_EQ(ReadMemo(geometry), report);

    x.Close(*window);
    EXPECT_EQ(program.WaitForExit(Seconds(30)), 0) << program.Stderr();
}

// A network namespace of this process's, deleted when the object goes.
class TestNamespace {
public:
    TestNamespace() : name_("varnholt-e2e-" + std::to_string(getpid())) {
        e2e::Output("ip netns del " + name_ + " 2>/dev/null");
        e2e::Output("ip netns add " + name_ + " 2>&1", &status_);
    }
    ~TestNamespace() { e2e::Output("ip netns del " + name_ + " 2>/dev/null"); }
    TestNamespace(const TestNamespace&) = delete;
    TestNamespace& operator=(const TestNamespace&) = delete;

    bool ok() const { return status_ == 0; }
    const std::string& name() const { return name_; }

    // Starts `path` in the namespace: spawned from a thread that entered it.
    std::unique_ptr<Process> Start(const std::string& path) const {
        std::unique_ptr<Process> process;
        std::thread([&] {
            const int fd = open(("/var/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) return;
            close(fd);
            process = std::make_unique<Process>(path, ProgramEnvironment());
        }).join();
        return process;
    }

private:
    std::string name_;
    int status_ = -1;
};

// Link names may hold an ESC and a paragraph separator (which GTK would
// break the line at): the window shows the escapes that varnholt-report
// prints, each block on its lines.
TEST_F(ProgramTest, ControlCharactersInNamesShowAsTheReportsEscapes) {
    if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    TestNamespace ns;
    if (!ns.ok()) GTEST_SKIP() << "cannot create a network namespace (ip netns add)";
    int status = -1;
    const std::string added = e2e::Output("ip -n " + ns.name() +
                                          " link add name '\x1B[2J\x1B[31mOK' type veth peer name 'e\xE2\x80\xA9Index=1' 2>&1",
                                          &status);
    ASSERT_EQ(status, 0) << added;
    const std::string report = e2e::Output("ip netns exec " + ns.name() + " " + e2e::Quoted(VARNHOLT_REPORT_EXE), &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(report.find("AdapterName=\\x1B[2J\\x1B[31mOK\n"), std::string::npos) << report;
    EXPECT_NE(report.find("AdapterName=e\\u2029Index=1\n"), std::string::npos) << report;

    const std::unique_ptr<Process> program = ns.Start(VARNHOLT_EXE);
    ASSERT_TRUE(program);
    const auto window = x.WaitForWindow("Varnholt");
    ASSERT_TRUE(window) << program->Stderr();
    const Rect geometry = x.Geometry(*window);
    ClickStart(geometry);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ReadMemo(geometry).value_or("<nothing copied>"), report);
    x.Close(*window);
    EXPECT_EQ(program->WaitForExit(Seconds(30)), 0) << program->Stderr();
}

class FailureTest : public ProgramTest, public ::testing::WithParamInterface<varnholt::InjectedFailure> {};

TEST_P(FailureTest, IsShownAndTheNextPressReportsAgain) {
    const varnholt::InjectedFailure& c = GetParam();
    const std::string partialReport = FixtureReport(c.mode);
    const std::string completeReport = FixtureReport("");
    ASSERT_NE(partialReport, completeReport);
    Process program(VARNHOLT_FAILING_EXE, ProgramEnvironment(c.mode));
    const auto window = x.WaitForWindow("Varnholt");
    ASSERT_TRUE(window) << program.Stderr();
    const Rect geometry = x.Geometry(*window);

    ClickStart(geometry);
    if (c.shownText != nullptr) {
        // Titled with the application's title, owned by the main window.
        const auto box = x.WaitForWindow("varnholt-failing");
        ASSERT_TRUE(box) << program.Stderr();
        EXPECT_EQ(x.TransientFor(*box), window);
        EXPECT_EQ(ReadErrorBox(*box).value_or("<nothing copied>"), c.shownText);
        ASSERT_TRUE(PressOk(*box));
    }
    // The lines written before the failure stay; nothing else is shown.
    EXPECT_EQ(ReadMemo(geometry), partialReport);
    EXPECT_EQ(x.WindowTitles(), std::vector<std::string>{"Varnholt"});

    // The window stays usable: the next press gives the whole report.
    ClickStart(geometry);
    EXPECT_EQ(ReadMemo(geometry), completeReport);
    EXPECT_EQ(x.WindowTitles(), std::vector<std::string>{"Varnholt"});

    x.Close(*window);
    EXPECT_EQ(program.WaitForExit(Seconds(30)), 0) << program.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Failures, FailureTest, ::testing::ValuesIn(varnholt::kInjectedFailures),
                         [](const auto& info) { return std::string(info.param.mode); });

struct StartupCase {
    const char* name;
    const char* executable;
    const char* title;
    const char* message;
};

class StartupFailureTest : public ProgramTest, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupFailureTest, ShowsTheErrorBoxAndEnds) {
    const StartupCase& c = GetParam();
    Process program(c.executable, ProgramEnvironment());
    const auto box = x.WaitForWindow(c.title);
    ASSERT_TRUE(box) << program.Stderr();
    EXPECT_EQ(x.WindowTitles(), std::vector<std::string>{c.title});
    // An empty message gives nothing to copy: wait for it only briefly.
    const std::string expected = c.message;
    EXPECT_EQ(ReadErrorBox(*box, Seconds(expected.empty() ? 2 : 20)).value_or(""), expected);
    EXPECT_TRUE(PressOk(*box));
    EXPECT_EQ(program.WaitForExit(Seconds(30)), 0) << program.Stderr();
    EXPECT_EQ(x.WindowTitles(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Startup, StartupFailureTest,
    ::testing::Values(StartupCase{"NoFormDescription", VARNHOLT_NOFORM_EXE, "varnholt-noform",
                                  "Resource TForm1 not found."},
                      StartupCase{"NonException", VARNHOLT_THROWING_EXE, "varnholt-throwing", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramWithoutDisplay, SaysWhyAndEndsWithCode1) {
    struct Case {
        const char* display;
        const char* reason;
    };
    const Case cases[] = {
        {"", "no display is named (DISPLAY is not set)"},
        {":31999", "no display server answers at \":31999\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        auto env = ProgramEnvironment();
        env.emplace_back("DISPLAY", c.display);
        Process program(VARNHOLT_EXE, env);
        EXPECT_EQ(program.WaitForExit(Seconds(30)), 1);
        EXPECT_EQ(program.Stderr(), std::string("varnholt: cannot open the display: ") + c.reason + "\n");
    }
}

}  // namespace

// The platform-neutral class library: stored form descriptions, binding by
// name, layout scaling, the memo's lines and the display rules.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Unit1.h"
#include "testing/fake_backend.h"
#include "ui/core/application_title.h"
#include "ui/core/exception_display.h"
#include "ui/core/font_size.h"
#include "ui/core/layout_scaling.h"
#include "ui/core/embedded_resources.h"
#include "ui/core/form_description.h"

namespace {

// Gives an empty text when the resource is not embedded, so tests then fail in their own checks
// and not on an empty optional.
std::string MainFormDescription() { return ui::FindEmbeddedResource("TFORM1").value_or(""); }

// Changes the first match only, so `from` must be long enough to pick the right place in the
// description. A pattern that is not found is a test failure and returns the text unchanged, since
// the edited case would otherwise test the good description.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Gives each test its own backend and application. The backend is declared first because the
// application is built on a reference to it and must be destroyed before it.
class FormTest : public ::testing::Test {
protected:
    FakeBackend backend;
    TApplication application{backend};

    // Serves the real embedded description through the fake backend's map, so a test can edit,
    // replace or remove it before calling CreateMainForm.
    void SetUp() override { backend.resources["TFORM1"] = MainFormDescription(); }

    // Creates the main form and returns the message of its failure, if any.
    std::string CreateMainForm() {
        // Form1 is a global that outlives a test. Clearing it first means that a non-null value
        // afterwards comes from this call, and a null one shows that a failed call left nothing
        // behind.
        Form1 = nullptr;
        try {
            application.CreateForm(Form1);
        } catch (const Exception& e) {
            // Only Exception becomes a message. Anything else thrown leaves this method and fails
            // the test.
            return e.Message();
        }
        return "";
    }
};

TEST_F(FormTest, TheStoredDescriptionBuildsTheMainForm) {
    // ASSERT and not EXPECT here and on the next line, because all the checks below dereference
    // Form1.
    ASSERT_EQ(CreateMainForm(), "");
    ASSERT_NE(Form1, nullptr);
    EXPECT_EQ(application.MainForm(), Form1);
    EXPECT_EQ(Form1->Name(), "Form1");
    EXPECT_EQ(Form1->Caption, "Varnholt");
    EXPECT_EQ(Form1->Left, 192);
    EXPECT_EQ(Form1->Top, 107);
    EXPECT_EQ(Form1->ClientWidth, 441);
    EXPECT_EQ(Form1->ClientHeight, 441);
    EXPECT_EQ(Form1->BorderStyle, TBorderStyle::bsSingle);
    EXPECT_EQ(Form1->BorderIcons, biSystemMenu | biMinimize);
    EXPECT_EQ(Form1->Font.Name, "MS Sans Serif");
    EXPECT_EQ(Form1->Font.Height, -11);
    EXPECT_EQ(Form1->Font.Charset, DEFAULT_CHARSET);

    ASSERT_NE(Form1->Button1, nullptr);
    ASSERT_NE(Form1->Memo1, nullptr);
    EXPECT_EQ(Form1->Button1->Name(), "Button1");
    EXPECT_EQ(Form1->Button1->Caption, "Start");
    // Left, Top, Width, Height and TabOrder are compared as one vector, so a single mismatch
    // prints all five beside the expected values.
    EXPECT_EQ((std::vector<int>{Form1->Button1->Left, Form1->Button1->Top, Form1->Button1->Width,
                                Form1->Button1->Height, Form1->Button1->TabOrder}),
              (std::vector<int>{328, 400, 105, 33, 0}));
    EXPECT_FALSE(Form1->Button1->Default);
    EXPECT_FALSE(Form1->Button1->Cancel);
    EXPECT_EQ((std::vector<int>{Form1->Memo1->Left, Form1->Memo1->Top, Form1->Memo1->Width,
                                Form1->Memo1->Height, Form1->Memo1->TabOrder}),
              (std::vector<int>{8, 8, 425, 377, 1}));
    EXPECT_EQ(Form1->Memo1->ScrollBars, TScrollStyle::ssBoth);
    EXPECT_TRUE(Form1->Memo1->WordWrap);
    EXPECT_TRUE(Form1->Memo1->WantReturns);
    EXPECT_FALSE(Form1->Memo1->WantTabs);
    EXPECT_FALSE(Form1->Memo1->ReadOnly);
    EXPECT_EQ(Form1->Memo1->MaxLength, 0);
    EXPECT_EQ(Form1->Memo1->Lines().Count(), 0);
    // Shows that the handler named in the description was bound to the event; the handler itself
    // is not run.
    EXPECT_TRUE(static_cast<bool>(Form1->Button1->OnClick));
}

TEST_F(FormTest, BadDescriptionsAreClearErrorsAndLeaveNoForm) {
    const std::string good = MainFormDescription();
    // `message` is a fragment that the whole error text must contain, so a case may leave out the
    // line number or the component.
    struct Case {
        std::string description;
        std::string message;
    };
    // Each case spoils the good description in one place. The line numbers count lines of the
    // edited text, so a case that inserts lines before the faulty one must allow for them, and a
    // change to the stored description can shift them all.
    const Case cases[] = {
        {Replaced(good, "object Button1 : TButton", "object Button1 : TCheckBox"),
         "unknown component class TCheckBox"},
        {Replaced(good, "    Caption = \"Start\"", "    Caption = \"Start\"\n    Colour = clRed"),
         "line 26: Button1 (TButton), setting Colour: no such setting"},
        {Replaced(good, "OnClick = Button1Click", "OnClick = Button2Click"),
         "setting OnClick: the form class publishes no handler Button2Click"},
        {Replaced(good, "object Memo1 : TMemo", "object Memo2 : TMemo"),
         "the form class TForm1 publishes no field Memo2"},
        {Replaced(good, "object Memo1 : TMemo", "object Memo1 : TButton"),
         "the field Memo1 of TForm1 cannot hold a TButton"},
        {Replaced(good, "  object Memo1 : TMemo", "  object Button1 : TButton {\n  }\n  object Memo1 : TMemo"),
         "line 29: a second component named Button1"},
        {Replaced(good, "object Form1 : TForm1", "object Form1 : TForm2"),
         "the form is of class TForm2, expected TForm1"},
        {Replaced(good, "Left = 192", "Left = \"192\""), "setting Left: expected a whole number, found \"192\""},
        {Replaced(good, "ScrollBars = ssBoth", "ScrollBars = ssAll"), "setting ScrollBars: unknown value ssAll"},
        {Replaced(good, "[biSystemMenu, biMinimize]", "[biSystemMenu, biClose]"), "unknown set member biClose"},
        {Replaced(good, "Caption = \"Varnholt\"", "Caption = \"Varnholt"), "line 8: a string is not closed"},
        {Replaced(good, "ClientHeight = 441", "ClientHeight 441"), "line 9: expected '=' after the setting ClientHeight"},
        {good.substr(0, good.rfind('}')), "the settings of Form1 are not closed by '}'"},
        {good + "}", "unexpected text after the end of the form"},
        {"", "line 1: expected 'object'"},
        // Without it the Start button's handler would find no text box.
        {good.substr(0, good.find("  object Memo1")) + "}\n",
         "line 3: Form1 (TForm1) has no component Memo1 for the published field of that name"},
        // The layout is scaled by the screen's density over this one.
        {Replaced(good, "PixelsPerInch = 96", "PixelsPerInch = 0"),
         "line 18: Form1 (TForm1), setting PixelsPerInch: expected a positive number, found 0"},
        {Replaced(good, "PixelsPerInch = 96", "PixelsPerInch = -96"), "expected a positive number, found -96"},
        // Far beyond any form's font; the backends' arithmetic stays in range.
        {Replaced(good, "Font.Height = -11", "Font.Height = 1001"),
         "line 14: Form1 (TForm1), setting Font.Height: expected a height from -1000 to 1000 pixels, found 1001"},
        {Replaced(good, "Font.Height = -11", "Font.Height = -2147483648"),
         "setting Font.Height: expected a height from -1000 to 1000 pixels, found -2147483648"},
        {Replaced(good, "Font.Height = -11", "Font.Height = 3000000"), "found 3000000"},
    };
    // The cases run on one application, so each failure must also leave it fit to try the next
    // description.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        backend.resources["TFORM1"] = c.description;
        const std::string message = CreateMainForm();
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // rfind with position 0 finds the text only at the very start. It checks that each message
        // names the resource and a line, even where the case's fragment does not.
        EXPECT_EQ(message.rfind("Form description TFORM1, line ", 0), 0u) << message;
        EXPECT_EQ(Form1, nullptr);
        // The components built before the error must be gone as well: a half-built form still
        // owned by the application would be counted here.
        EXPECT_EQ(application.ComponentCount(), 0u);
    }
}

TEST(FormDescription, NestingIsLimitedTo64Levels) {
    const auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += "object A : TA {\n";
        return text + std::string(static_cast<std::size_t>(levels), '}');
    };
    // All 64 objects are named A and still parse. Duplicate names are an error only when a form is
    // created, as the cases above show.
    EXPECT_NO_THROW(ParseFormDescription(nested(64), "TFORM1"));
    // Far more than a stack holds when each level recurses.
    for (int levels : {65, 100000}) {
        try {
            ParseFormDescription(nested(levels), "TFORM1");
            ADD_FAILURE() << levels << " levels parsed";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Form description TFORM1, line 65: objects are nested more than 64 levels deep");
        }
    }
}

TEST_F(FormTest, MissingDescriptionNamesTheFormClass) {
    // The resource is stored under the upper-case name, but the message spells the class as
    // TForm1.
    backend.resources.clear();
    EXPECT_EQ(CreateMainForm(), "Resource TForm1 not found");
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(application.MainForm(), nullptr);
}

TEST_F(FormTest, LayoutScalesWithTheScreen) {
    struct Case {
        int ppi, measured, fontHeight, clientWidth, memoHeight, buttonLeft;
    };
    // Two ratios are at work: the font height follows ppi / 96, while sizes and child positions
    // follow measured / 13, and only when the density differs from the designed one. In the last
    // row 441*20/13 = 678.5 gives 678, 377*20/13 = 580 and 328*20/13 = 504.6 gives 505.
    const Case cases[] = {
        {96, 13, -11, 441, 377, 328},   // the designed screen: unchanged
        {96, 16, -11, 441, 377, 328},   // same density: no scaling whatever the font measures
        {120, 16, -14, 543, 464, 404},  // 441*16/13 = 542.77, 377*16/13 = 464.0, 328*16/13 = 403.7
        {120, 13, -14, 441, 377, 328},  // larger density but the font measures as designed
        {144, 20, -17, 678, 580, 505},  // -11*144/96 = -16.5 rounds away from zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ppi * 100 + c.measured);
        // Both values must be set before CreateMainForm, because the layout is scaled while the
        // form is being created.
        backend.ppi = c.ppi;
        backend.measuredHeight = c.measured;
        ASSERT_EQ(CreateMainForm(), "");
        EXPECT_EQ(Form1->Font.Height, c.fontHeight);
        EXPECT_EQ(Form1->ClientWidth, c.clientWidth);
        // The described client area is square, 441 by 441, so the expected width serves for the
        // height too.
        EXPECT_EQ(Form1->ClientHeight, c.clientWidth);
        EXPECT_EQ(Form1->Memo1->Height, c.memoHeight);
        EXPECT_EQ(Form1->Button1->Left, c.buttonLeft);
        // The form's own position on the screen is not scaled, unlike the positions of its
        // children.
        EXPECT_EQ(Form1->Left, 192);
        EXPECT_EQ(Form1->Top, 107);
        // CreateMainForm only clears the pointer, so without this the form of each case would live
        // on beside the next one.
        delete Form1;
    }
}

// The largest font a description may have, designed for 1 pixel per inch
// and scaled to 72, reaches the backend cut to the largest size.
TEST_F(FormTest, LargestFontScaledToTheScreenReachesTheBackendBounded) {
    const std::string good = MainFormDescription();
    backend.resources["TFORM1"] = Replaced(Replaced(good, "Font.Height = -11", "Font.Height = -1000"),
                                           "PixelsPerInch = 96", "PixelsPerInch = 1");
    backend.ppi = 72;
    ASSERT_EQ(CreateMainForm(), "");
    // -1000 * 72 / 1. The form keeps the full scaled height; the bound applies only to the size
    // handed to the backend, checked next.
    EXPECT_EQ(Form1->Font.Height, -72000);
    EXPECT_EQ(backend.measuredFontSize, ui::kMaxFontPixels * FakeBackend::kPangoUnitsPerPixel);
}

TEST(DisplayRules, FontSizeInUnitsNeverOverflows) {
    struct Case {
        int height, units, size;
    };
    // The size is the height without its sign, cut to kMaxFontPixels, times the units, cut to
    // INT_MAX: -11 at 1024 units gives 11 * 1024 = 11264 by the same rule as the second row.
    // INT_MIN is a case of its own because its positive counterpart does not fit an int.
    const Case cases[] = {
        {-11, 1, 11},
        {11, 1024, 11264},
        {0, 1024, 0},
        {-1000, 1024, 1024000},
        {3000000, 1024, ui::kMaxFontPixels * 1024},
        {INT_MIN, 1024, ui::kMaxFontPixels * 1024},
        {INT_MAX, 1, ui::kMaxFontPixels},
        {-ui::kMaxFontPixels, INT_MAX, INT_MAX},
        {-11, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::FontSizeInUnits(c.height, c.units), c.size) << c.height << " in 1/" << c.units;
    }
}

TEST_F(FormTest, MemoLinesBatchAppendsInsideAnUpdate) {
    ASSERT_EQ(CreateMainForm(), "");
    TStrings& lines = Form1->Memo1->Lines();
    // Refers to the peer of the memo just created, so it may be used only while that form exists.
    FakeMemoPeer& peer = *backend.lastMemo;
    peer.text = "typed";  // text the user typed, without a final line break
    lines.BeginUpdate();
    lines.Add("first");
    lines.Add("");
    // Lines added during an update are held back from the peer, yet Count includes them: "typed",
    // "first" and the empty line make 3.
    EXPECT_EQ(peer.appendCalls, 0);
    EXPECT_EQ(lines.Count(), 3);
    lines.EndUpdate();
    EXPECT_EQ(peer.appendCalls, 1);
    // The unfinished typed line gets its line break first, otherwise "first" would be joined to
    // it. The whole batch reaches the peer in one append.
    EXPECT_EQ(peer.text, "typed\r\nfirst\r\n\r\n");
    EXPECT_EQ(lines.Get(1), "first");
    // The empty line counts because it has a line break of its own; the break that ends the text
    // does not start a fourth line.
    EXPECT_EQ(lines.Get(2), "");

    lines.Clear();
    lines.Add("alone");  // outside an update each line shows at once
    EXPECT_EQ(peer.text, "alone\r\n");
    EXPECT_EQ(lines.Count(), 1);
}

TEST_F(FormTest, FailureHandlingShowsOrDrops) {
    struct Case {
        std::function<void()> fail;
        std::string shown;  // "" when nothing is shown
    };
    // Exceptions derived from neither Exception nor EAbort are shown with a fixed code in place of
    // their own text, and EAbort shows nothing. The expected strings are the title and the text
    // joined by '|'.
    const Case cases[] = {
        {[] { throw Exception("Adapter query failed"); }, "Varnholt|Adapter query failed."},
        {[] { throw Exception("Really?"); }, "Varnholt|Really?."},
        {[] { throw Exception("Done."); }, "Varnholt|Done."},
        {[] { throw Exception("Stop!"); }, "Varnholt|Stop!"},
        {[] { throw Exception(""); }, "Varnholt|"},
        {[] { throw EAbort("quiet"); }, ""},
        {[] { throw std::bad_alloc(); }, "Varnholt|External exception C0000017."},
        {[] { throw 42; }, "Varnholt|External exception E06D7363."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // The fake collects boxes over its lifetime, so the previous case's box must go first.
        backend.errorBoxes.clear();
        application.Guarded(c.fail);
        // An empty `shown` means no box at all. That differs from an exception with an empty
        // message, which still shows a box, recorded as "Varnholt|".
        EXPECT_EQ(backend.errorBoxes, c.shown.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.shown});
    }
}

TEST(DisplayRules, ApplicationTitle) {
    // The title is the file name up to its first dot, with every letter after the first in lower
    // case: MyTool.Second.exe gives "Mytool". Dots in directory names do not count, the first
    // letter is kept as it is, and a name that starts with a dot gives an empty title.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Programs\\Varnholt.exe", "Varnholt"},
        {"C:\\Programs\\VARNHOLT.EXE", "Varnholt"},
        {"C:\\a.b\\MyTool.Second.exe", "Mytool"},
        {"/usr/bin/varnholt", "varnholt"},
        {"NoExtension", "Noextension"},
        {"C:\\dir\\.hidden.exe", ""},
    };
    for (const auto& [path, title] : cases) EXPECT_EQ(ui::ApplicationTitleFromPath(path), title) << path;
}

// A platform whose code page has letters beyond A to Z: 0xC4 (Ä) is the
// capital of 0xE4 (ä), as in Windows-1252.
class CodePageBackend : public FakeBackend {
public:
    // Converts the one extra letter, then leaves the rest to the fake's own conversion, so the R,
    // G, E and R of the first case below are lowered too.
    std::string LowerCase(std::string text) override {
        for (char& c : text) {
            if (c == '\xC4') c = '\xE4';
        }
        return FakeBackend::LowerCase(std::move(text));
    }
};

TEST(DisplayRules, ApplicationTitleLowerCasesAsThePlatformDoes) {
    CodePageBackend backend;
    TApplication application(backend);
    // The first letter keeps its case even when it is beyond A to Z; the same letter later in the
    // name is lowered by the backend.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Downloads\\\xC4RGER\xC4.Setup.exe", "\xC4rger\xE4"},
        {"C:\\Downloads\\V\xC4.exe", "V\xE4"},
        {"C:\\Downloads\\\xC4.exe", "\xC4"},
    };
    for (const auto& [path, title] : cases) {
        // Title() must follow the path as it is at the time of the call, since one application
        // serves all the cases.
        backend.executablePath = path;
        EXPECT_EQ(application.Title(), title) << path;
    }
}

TEST(DisplayRules, PeriodAndRounding) {
    // These texts follow one rule: a period is added when the last character's code is above that
    // of '.'. So '7' and ':' get one, while ',', ')' and a blank do not. The byte 0xE4 gets one
    // only if it is compared as unsigned.
    EXPECT_EQ(ui::ExceptionDisplayText("ends in a digit 7"), "ends in a digit 7.");
    EXPECT_EQ(ui::ExceptionDisplayText("colon:"), "colon:.");
    EXPECT_EQ(ui::ExceptionDisplayText("comma,"), "comma,");
    EXPECT_EQ(ui::ExceptionDisplayText("paren)"), "paren)");
    EXPECT_EQ(ui::ExceptionDisplayText("blank "), "blank ");
    EXPECT_EQ(ui::ExceptionDisplayText("\xE4"), "\xE4.");
    EXPECT_EQ(ui::MulDiv(-11, 120, 96), -14);
    // Halves round away from zero on both sides: 1.5 gives 2 and -1.5 gives -2.
    EXPECT_EQ(ui::MulDiv(3, 1, 2), 2);
    EXPECT_EQ(ui::MulDiv(-3, 1, 2), -2);
    EXPECT_EQ(ui::MulDiv(441, 16, 13), 543);
    // A zero divisor and a result outside int both give -1. INT_MIN * -1 is one more than INT_MAX,
    // so it counts as outside.
    EXPECT_EQ(ui::MulDiv(441, 16, 0), -1);
    EXPECT_EQ(ui::MulDiv(INT_MAX, 2, 1), -1);
    EXPECT_EQ(ui::MulDiv(INT_MIN, -1, 1), -1);
    EXPECT_EQ(ui::MulDiv(INT_MIN, 1, 1), INT_MIN);
    // Only the result has to fit: the product here needs more than 32 bits, but the quotient is
    // INT_MAX again.
    EXPECT_EQ(ui::MulDiv(INT_MAX, INT_MAX, INT_MAX), INT_MAX);
}

}  // namespace

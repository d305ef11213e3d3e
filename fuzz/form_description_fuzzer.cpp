// A form description, from its text through to the built main form: the
// input stands in for TForm1's stored description and the windowless backend
// builds it on a 120 pixels-per-inch screen, so the layout is scaled too.
// A built form is whole; a bad description fails with an Exception and
// leaves nothing behind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Unit1.h"
#include "base/exception.h"
#include "fuzz_check.h"
#include "testing/fake_backend.h"
#include "ui/core/font_size.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using varnholt::fuzz::Check;
    FakeBackend backend;
    backend.ppi = 120;
    backend.measuredHeight = 16;
    backend.resources["TFORM1"] = std::string(varnholt::fuzz::Text(data, size));
    TApplication application{backend};
    Form1 = nullptr;
    try {
        application.CreateForm(Form1);
        Check(Form1 != nullptr && application.MainForm() == Form1, "a built form is the main form");
        // Start's handler writes to Memo1: a built form has every component it
        // publishes, and nothing else.
        Check(Form1->Button1 != nullptr && Form1->Memo1 != nullptr, "a built form has Button1 and Memo1");
        Check(Form1->Controls().size() == 2, "a built form has one control for each published field");
        // The font as a backend hands it to the platform, scaled to the screen.
        Check(backend.measuredFontSize <= ui::kMaxFontPixels * FakeBackend::kPangoUnitsPerPixel,
              "a font's size is bounded");
    } catch (const Exception& failure) {
        Check(!failure.Message().empty(), "a failure says what failed");
        Check(Form1 == nullptr && application.ComponentCount() == 0, "a failed form leaves no component");
    }
    Form1 = nullptr;  // the application owns the form and deletes it
    return 0;
}

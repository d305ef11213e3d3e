// The Start button in the Win32 window against its floor: with 1000 fixture
// adapters, from the click (BM_CLICK on Button1) to the whole report in the
// text box, against the report's queries into an in-memory list plus one
// WM_SETTEXT of the same text into a text box built like the first. Prints
// the median and best of each and their ratio. Needs a display: run under
// xvfb-run, in Wine for the windows-x64 build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Unit1.h"
#include "bench_report_source.h"
#include "report/adapter_report.h"
#include "report/string_line_list.h"
#include "ui/win32/win32_backend.h"

// After the project's headers: they declare names that <windows.h> defines
// as macros, and the adapter records bring in winsock2 before it.
#include <windows.h>

#include "window_driving.h"

namespace {

struct Figures {
    double median;
    double best;
};

template <typename Run>
Figures Measure(int runs, Run&& run) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        Settle();
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front()};
}

std::string Text(HWND memo) {
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(memo)) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(memo, text.data(), static_cast<int>(text.size()))));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    ui::win32::Win32Backend backend;
    TApplication application(backend);
    UseAdapterSource(BenchAdapters());
    Application->CreateForm(Form1);
    Form1->Peer()->ShowAsStarted();
    Settle();
    const HWND button = ChildOfClass("Varnholt", "Button");
    const HWND memo = ChildOfClass("Varnholt", "Edit");

    // The floor: a second form like the first, its text box filled in one piece.
    TForm1* floorForm = nullptr;
    Application->CreateForm(floorForm);
    floorForm->Peer()->ShowAsStarted();
    const std::unique_ptr<ui::MemoPeer> floorMemo = Application->Backend().CreateMemoPeer(*floorForm->Memo1);
    Settle();

    const Figures click = Measure(runs, [&] { SendMessageA(button, BM_CLICK, 0, 0); });
    const std::string clickText = Text(memo);

    const Figures floor = Measure(runs, [&] {
        varnholt::StringLineList lines;
        varnholt::WriteAdapterReport(BenchAdapters(), lines);
        floorMemo->SetText(lines.Text("\r\n"));
    });
    const std::string floorText = floorMemo->Text();

    std::printf("win32_memo_bench: %u adapters, %zu characters, %d runs each\n", kBenchAdapters, clickText.size(), runs);
    std::printf("  click to report (BM_CLICK)        median %8.1f ms   best %8.1f ms\n", click.median, click.best);
    std::printf("  queries plus one WM_SETTEXT       median %8.1f ms   best %8.1f ms\n", floor.median, floor.best);
    std::printf("  ratio (goal within 1.5)           median %8.2f      best %8.2f\n", click.median / floor.median,
                click.best / floor.best);
    if (clickText != floorText) {
        std::printf("win32_memo_bench: the two texts differ (%zu and %zu characters)\n", clickText.size(),
                    floorText.size());
        return 1;
    }
    return 0;
}

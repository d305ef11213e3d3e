// The Start button in the GTK window against its floor: with 1000 fixture
// adapters, from the click (Button1->Click()) to the whole report in the
// text view, against the report's queries into an in-memory list plus one
// gtk_text_buffer_set_text of the same text. Needs a display: run under
// xvfb-run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Unit1.h"
#include "bench_report_source.h"
#include "report/adapter_report.h"
#include "report/string_line_list.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/gtk_start.h"

namespace {

ui::gtk::GtkBackend backend;
TApplication application(backend);

// Lets GTK lay out and draw what the last run put in, outside the timing.
void Settle(benchmark::State& state) {
    state.PauseTiming();
    ui::gtk::ProcessPendingEvents();
    state.ResumeTiming();
}

void BM_StartButtonClick(benchmark::State& state) {
    for (auto _ : state) {
        Form1->Button1->Click();
        Settle(state);
    }
    state.SetItemsProcessed(state.iterations() * kBenchAdapters);
}

void BM_QueriesPlusOneSetText(benchmark::State& state) {
    // A text view of its own, in a second window built like the first.
    TForm1* form = nullptr;
    Application->CreateForm(form);
    form->Peer()->ShowAsStarted();
    const std::unique_ptr<ui::MemoPeer> memo = Application->Backend().CreateMemoPeer(*form->Memo1);
    for (auto _ : state) {
        varnholt::StringLineList lines;
        varnholt::WriteAdapterReport(BenchAdapters(), lines);
        memo->SetText(lines.Text("\n"));
        Settle(state);
    }
    state.SetItemsProcessed(state.iterations() * kBenchAdapters);
}

BENCHMARK(BM_StartButtonClick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueriesPlusOneSetText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Needs a display: run under xvfb-run.
    if (!ui::gtk::OpenDisplayOrSayWhy(argc, argv, "gtk_memo_bench")) return 1;
    UseAdapterSource(BenchAdapters());
    Application->CreateForm(Form1);
    Form1->Peer()->ShowAsStarted();
    ui::gtk::ProcessPendingEvents();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

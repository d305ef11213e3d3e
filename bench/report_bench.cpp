// The report from fixture adapters, as text lines and as JSON: 1 to 10000
// adapters, cost per adapter.
#include <benchmark/benchmark.h>

#include "testing/fixture_source.h"
#include "report/adapter_json.h"
#include "report/adapter_report.h"
#include "report/string_line_list.h"

namespace {

void BM_AdapterReport(benchmark::State& state) {
    varnholt::FixtureSource source;
    const auto count = static_cast<std::uint32_t>(state.range(0));
    varnholt::AddEthernetAdapters(source, 1, count);
    varnholt::StringLineList lines;
    for (auto _ : state) {
        varnholt::WriteAdapterReport(source, lines);
        benchmark::DoNotOptimize(lines.Lines().data());
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AdapterReport)->RangeMultiplier(10)->Range(1, 10000)->Complexity(benchmark::oN);

// A sink that keeps only the size written, as a pipe would take the text.
class CountingSink : public varnholt::TextSink {
public:
    void Write(std::string_view text) override { bytes_ += text.size(); }
    std::size_t Bytes() const { return bytes_; }

private:
    std::size_t bytes_ = 0;
};

void BM_AdapterJson(benchmark::State& state) {
    varnholt::FixtureSource source;
    const auto count = static_cast<std::uint32_t>(state.range(0));
    varnholt::AddEthernetAdapters(source, 1, count);
    CountingSink sink;
    for (auto _ : state) {
        varnholt::WriteAdapterJson(source, sink);
        benchmark::DoNotOptimize(sink.Bytes());
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AdapterJson)->RangeMultiplier(10)->Range(1, 10000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();

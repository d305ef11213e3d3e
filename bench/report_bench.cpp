// The report from fixture adapters: 1 to 10000 adapters, cost per adapter.
#include <benchmark/benchmark.h>

#include "testing/fixture_source.h"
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

}  // namespace

BENCHMARK_MAIN();

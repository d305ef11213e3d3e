// The Start button's report source in the window benchmarks: the same
// fixture adapters that the benchmarks also query directly.
#pragma once

#include <cstdint>

#include "iphelper/fixture_source.h"

constexpr std::uint32_t kBenchAdapters = 1000;

varnholt::FixtureSource& BenchAdapters();

// The window benchmarks' adapters: the Start button reports from them, and
// the benchmarks query them directly for the floor.
#pragma once

#include <cstdint>

#include "testing/fixture_source.h"

constexpr std::uint32_t kBenchAdapters = 1000;

varnholt::FixtureSource& BenchAdapters();

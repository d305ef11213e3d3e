/*
 * Fills the fixture source on the first call; later calls share it.
 */
#include "bench_report_source.h"

varnholt::FixtureSource& BenchAdapters() {
    static varnholt::FixtureSource source = [] {
        varnholt::FixtureSource s;
        varnholt::AddEthernetAdapters(s, 1, kBenchAdapters);
        return s;
    }();
    return source;
}

// The Start button's report source in tests: one fixture adapter.
#include "app/report_source.h"
#include "iphelper/fixture_source.h"

varnholt::AdapterInfoSource& ReportSource() {
    static varnholt::FixtureSource source = [] {
        varnholt::FixtureSource s;
        s.adapters = {varnholt::MakeEthernetAdapter(1)};
        return s;
    }();
    return source;
}

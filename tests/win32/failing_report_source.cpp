// The Start button's report source in VarnholtFailing.exe: the failure that
// VARNHOLT_TEST_FAILURE names (exception, abort, outofmemory or foreign).
#include <cstdlib>

#include "app/report_source.h"
#include "tests/win32/injected_failure_source.h"

varnholt::AdapterInfoSource& ReportSource() {
    static varnholt_test::InjectedFailureSource source([] {
        const char* mode = std::getenv("VARNHOLT_TEST_FAILURE");
        return std::string(mode != nullptr ? mode : "");
    }());
    return source;
}

// The Start button's report source in VarnholtFailing.exe: the failure that
// VARNHOLT_TEST_FAILURE names (exception, abort, outofmemory or foreign), in
// a report of VARNHOLT_TEST_ADAPTERS fixture adapters (2 unless set).
#include <cstdlib>
#include <string>

#include "app/report_source.h"
#include "tests/win32/injected_failure_source.h"

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

varnholt::AdapterInfoSource& ReportSource() {
    static varnholt_test::InjectedFailureSource source(Environment("VARNHOLT_TEST_FAILURE"), [] {
        const std::string adapters = Environment("VARNHOLT_TEST_ADAPTERS");
        return adapters.empty() ? 2u : static_cast<std::uint32_t>(std::stoul(adapters));
    }());
    return source;
}

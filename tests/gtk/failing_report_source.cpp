// The Start button's report source in the failure test build: two fixture
// adapters. VARNHOLT_TEST_FAILURE makes the query of the second adapter's
// DNS servers fail, once the first adapter's lines and the start of the
// second's are written:
//   exception    Exception("Injected failure")
//   abort        EAbort
//   outofmemory  std::bad_alloc
//   foreign      an int
#include <cstdlib>
#include <new>
#include <string>

#include "app/report_source.h"
#include "iphelper/fixture_source.h"
#include "ui/core/sysutils.h"

namespace {

class FailingSource : public varnholt::FixtureSource {
public:
    std::uint32_t GetPerAdapterInfo(std::uint32_t index, IP_PER_ADAPTER_INFO* buffer,
                                    std::uint32_t* length) override {
        if (index == 2) InjectFailure();
        return FixtureSource::GetPerAdapterInfo(index, buffer, length);
    }

private:
    static void InjectFailure() {
        const char* value = std::getenv("VARNHOLT_TEST_FAILURE");
        const std::string failure = value != nullptr ? value : "";
        if (failure == "exception") throw Exception("Injected failure");
        if (failure == "abort") throw EAbort("Injected abort");
        if (failure == "outofmemory") throw std::bad_alloc();
        if (failure == "foreign") throw 42;
    }
};

}  // namespace

varnholt::AdapterInfoSource& ReportSource() {
    static FailingSource source = [] {
        FailingSource s;
        s.adapters = {varnholt::MakeEthernetAdapter(1), varnholt::MakeEthernetAdapter(2)};
        return s;
    }();
    return source;
}

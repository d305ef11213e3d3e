// The report source of the test build VarnholtFailing.exe: fixture adapters
// (two unless told), where the first report fails while asking for the
// second adapter's per-adapter record, after the lines before it were
// written. Later reports complete. The end-to-end test runs the same source
// to know which lines to expect.
#pragma once

#include <string>

#include "iphelper/fixture_source.h"

namespace varnholt_test {

class InjectedFailureSource : public varnholt::AdapterInfoSource {
public:
    // `mode`: "exception" throws Exception("Injected failure"), "abort" an
    // EAbort, "outofmemory" std::bad_alloc, "foreign" an int; anything else
    // never fails.
    explicit InjectedFailureSource(std::string mode, std::uint32_t adapters = 2);

    std::uint32_t GetAdaptersInfo(IP_ADAPTER_INFO* buffer, std::uint32_t* length) override;
    std::uint32_t GetPerAdapterInfo(std::uint32_t index, IP_PER_ADAPTER_INFO* buffer,
                                    std::uint32_t* length) override;
    std::string ErrorText(std::uint32_t result) override;

private:
    std::string mode_;
    bool failed_ = false;
    varnholt::FixtureSource fixture_;
};

}  // namespace varnholt_test

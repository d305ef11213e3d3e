// The adapter source of the window programs' failure test builds: fixture
// adapters (two unless told) whose first report fails while asking for the
// second adapter's per-adapter record, after the lines before it were
// written. Later reports complete. The end-to-end tests run the same source
// to know which lines to expect.
#pragma once

#include <cstdint>
#include <string>

#include "testing/fixture_source.h"

namespace varnholt {

class FailureInjectingSource : public AdapterInfoSource {
public:
    // `mode`: "exception" throws Exception("Injected failure"), "abort" an
    // EAbort, "outofmemory" std::bad_alloc, "foreign" an int; anything else
    // never fails.
    explicit FailureInjectingSource(std::string mode, std::uint32_t adapters = 2);

    // The mode from VARNHOLT_TEST_FAILURE and the number of adapters from
    // VARNHOLT_TEST_ADAPTERS (2 unless set), as the test builds take them.
    static FailureInjectingSource FromEnvironment();

    std::uint32_t GetAdaptersInfo(IP_ADAPTER_INFO* buffer, std::uint32_t* length) override;
    std::uint32_t GetPerAdapterInfo(std::uint32_t index, IP_PER_ADAPTER_INFO* buffer,
                                    std::uint32_t* length) override;
    std::string ErrorText(std::uint32_t result) override;

private:
    std::string mode_;
    bool failed_ = false;
    FixtureSource fixture_;
};

// The failures that the test builds inject, and the text that the exception
// display shows for each (nullptr: none, the failure is dropped).
struct InjectedFailure {
    const char* mode;
    const char* shownText;
};

inline constexpr InjectedFailure kInjectedFailures[] = {
    {"exception", "Injected failure."},
    {"abort", nullptr},
    {"outofmemory", "External exception C0000017."},
    {"foreign", "External exception E06D7363."},
};

}  // namespace varnholt

/*
 * Passes adapter queries on to a fixture, but throws once, in the way the mode names, when the
 * per-adapter record of index 2 is first asked for. The fixture's adapters are numbered from 1, so
 * that is the second one.
 */
#include "testing/failure_injecting_source.h"

#include <cstdlib>
#include <new>

#include "base/exception.h"

namespace varnholt {
namespace {

std::string Environment(const char* name) {
    // An unset variable gives null, which a std::string must not be built from.
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

FailureInjectingSource::FailureInjectingSource(std::string mode, std::uint32_t adapters) : mode_(std::move(mode)) {
    AddEthernetAdapters(fixture_, 1, adapters);
}

FailureInjectingSource FailureInjectingSource::FromEnvironment() {
    const std::string adapters = Environment("VARNHOLT_TEST_ADAPTERS");
    // Text that doesn't start with a number makes std::stoul throw.
    return FailureInjectingSource(Environment("VARNHOLT_TEST_FAILURE"),
                                  adapters.empty() ? 2u : static_cast<std::uint32_t>(std::stoul(adapters)));
}

std::uint32_t FailureInjectingSource::GetAdaptersInfo(IP_ADAPTER_INFO* buffer, std::uint32_t* length) {
    return fixture_.GetAdaptersInfo(buffer, length);
}

std::uint32_t FailureInjectingSource::GetPerAdapterInfo(std::uint32_t index, IP_PER_ADAPTER_INFO* buffer,
                                                        std::uint32_t* length) {
    if (index == 2 && !failed_) {
        // Set before throwing, so that the next request for this adapter gets its record.
        failed_ = true;
        if (mode_ == "exception") throw Exception("Injected failure");
        if (mode_ == "abort") throw EAbort("Injected abort");
        if (mode_ == "outofmemory") throw std::bad_alloc();
        // Not derived from std::exception, so handlers for that type don't catch it.
        if (mode_ == "foreign") throw 42;
    }
    return fixture_.GetPerAdapterInfo(index, buffer, length);
}

std::string FailureInjectingSource::ErrorText(std::uint32_t result) { return fixture_.ErrorText(result); }

}  // namespace varnholt

/*
 * Passes every call on to a fixture of Ethernet adapters, except that the first request for the
 * per-adapter record of index 2 throws what the mode names.
 */
#include "tests/win32/injected_failure_source.h"

#include <new>

#include "ui/core/sysutils.h"

namespace varnholt_test {

InjectedFailureSource::InjectedFailureSource(std::string mode, std::uint32_t adapters) : mode_(std::move(mode)) {
    varnholt::AddEthernetAdapters(fixture_, 1, adapters);
}

std::uint32_t InjectedFailureSource::GetAdaptersInfo(IP_ADAPTER_INFO* buffer, std::uint32_t* length) {
    return fixture_.GetAdaptersInfo(buffer, length);
}

std::uint32_t InjectedFailureSource::GetPerAdapterInfo(std::uint32_t index, IP_PER_ADAPTER_INFO* buffer,
                                                       std::uint32_t* length) {
    if (index == 2 && !failed_) {
        // Set before the throw, so the next request for this index reaches the fixture. With a
        // mode not listed below, the first one does too.
        failed_ = true;
        if (mode_ == "exception") throw Exception("Injected failure");
        if (mode_ == "abort") throw EAbort("Injected abort");
        if (mode_ == "outofmemory") throw std::bad_alloc();
        if (mode_ == "foreign") throw 42;
    }
    return fixture_.GetPerAdapterInfo(index, buffer, length);
}

std::string InjectedFailureSource::ErrorText(std::uint32_t result) { return fixture_.ErrorText(result); }

}  // namespace varnholt_test

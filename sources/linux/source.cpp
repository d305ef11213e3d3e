#include "sources/linux/source.h"

#include <future>
#include <system_error>

#include "snapshot.h"

#include "sources/layout/adapter_addresses_layout.h"
#include "sources/layout/adapter_layout.h"

namespace varnholt {
namespace {

// How long the snapshot of a "too small" answer may serve the caller's retry.
constexpr std::chrono::seconds kRetryWindow{1};

}  // namespace

bool LinuxAdapterSource::RetryPromise::KeptBy(std::uint32_t offered, std::chrono::steady_clock::time_point now) const {
    return offered >= length && now - at < kRetryWindow;
}

LinuxAdapterSource::LinuxAdapterSource(std::string root, KernelStateReader reader, KernelIpv6Reader ipv6Reader)
    : files_(std::move(root)), reader_(std::move(reader)), ipv6Reader_(std::move(ipv6Reader)) {}

std::uint32_t LinuxAdapterSource::TakeSnapshot() {
    ++snapshotsTaken_;
    // A read begun with the snapshot before is waited for and dropped.
    ipv6Ahead_ = {};
    if (readIpv6Ahead_) {
        try {
            ipv6Ahead_ = std::async(std::launch::async, [this] {
                Ipv6Read ipv6;
                ipv6.read = ipv6Reader_(ipv6.state, ipv6.failure);
                return ipv6;
            });
        } catch (const std::system_error&) {
            // No thread: GetLinkDetails reads the IPv6 state itself.
        }
    }
    KernelState state;
    std::string failure;
    if (!reader_(state, failure)) {
        ipv6Ahead_ = {};
        failure_ = failure.empty() ? "cannot read the network configuration from the kernel" : failure;
        return kResultGenFailure;
    }
    latest_ = std::make_shared<const AdapterSnapshot>(DescribeAdapters(std::move(state), files_, explain_));
    return kResultSuccess;
}

bool LinuxAdapterSource::ReadIpv6(KernelIpv6State& state, std::string& failure) {
    if (!ipv6Ahead_.valid()) return ipv6Reader_(state, failure);
    // The read belongs to the latest snapshot and serves one request only:
    // get() leaves the future empty, and throws what the reader threw.
    Ipv6Read ahead = ipv6Ahead_.get();
    state = std::move(ahead.state);
    failure = std::move(ahead.failure);
    return ahead.read;
}

std::uint32_t LinuxAdapterSource::GetAdaptersInfo(IP_ADAPTER_INFO* buffer, std::uint32_t* length) {
    if (length == nullptr) return kResultInvalidParameter;
    // Callers ask with a guess first and again with the size we said we
    // need. Gathering the state again for that second call would double the
    // cost of every report and could need more room than we just promised
    // (an address added in between), so the snapshot of a "too small" answer
    // serves the very next call when the promised room is there, provided
    // that call comes at once: a later one gets the state as it is then.
    const auto now = std::chrono::steady_clock::now();
    const bool reuse = latest_ != nullptr && latestPromise_ && latestPromise_->KeptBy(*length, now);
    latestPromise_.reset();
    if (!reuse) {
        if (const std::uint32_t result = TakeSnapshot(); result != kResultSuccess) return result;
    }
    const std::uint32_t result = latest_->LayOutAdapters(buffer, length);
    if (result == kResultBufferOverflow) latestPromise_ = RetryPromise{*length, now};
    return result;
}

std::uint32_t LinuxAdapterSource::GetPerAdapterInfo(std::uint32_t index, IP_PER_ADAPTER_INFO* buffer,
                                                    std::uint32_t* length) {
    if (length == nullptr) return kResultInvalidParameter;
    // The report asks for every adapter of the chain it just received: the
    // snapshot behind that chain answers. An index it does not know may be a
    // link that appeared since, so the system is asked once more.
    if (latest_ == nullptr || !latest_->Has(index)) {
        if (const std::uint32_t result = TakeSnapshot(); result != kResultSuccess) return result;
        latestPromise_.reset();
    }
    return latest_->LayOutPerAdapter(index, buffer, length);
}

std::uint32_t LinuxAdapterSource::GetLinkDetails(std::vector<LinkDetails>& details) {
    details.clear();
    if (latest_ == nullptr) {
        if (const std::uint32_t result = TakeSnapshot(); result != kResultSuccess) return result;
    }
    KernelIpv6State ipv6;
    std::string failure;
    if (!ReadIpv6(ipv6, failure)) {
        failure_ = failure.empty() ? "cannot read the IPv6 configuration from the kernel" : failure;
        return kResultGenFailure;
    }
    details = latest_->DescribeDetails(std::move(ipv6), files_);
    return kResultSuccess;
}

std::uint32_t LinuxAdapterSource::GetAdaptersAddresses(std::uint32_t family, std::uint32_t flags,
                                                       IP_ADAPTER_ADDRESSES* buffer, std::uint32_t* length) {
    if (length == nullptr || (family != AF_UNSPEC && family != AF_INET && family != AF_INET6)) {
        return kResultInvalidParameter;
    }
    PromisedAddresses promised = std::move(promisedAddresses_);
    promisedAddresses_ = {};
    const auto now = std::chrono::steady_clock::now();
    auto adapters = promised.adapters;
    const bool reuse = adapters != nullptr && promised.family == family && promised.flags == flags &&
                       promised.promise.KeptBy(*length, now);
    if (!reuse) {
        std::vector<LinkDetails> details;
        if (const std::uint32_t result = GetLinkDetails(details); result != kResultSuccess) return result;
        adapters = std::make_shared<const std::vector<AdapterAddressesDescription>>(
            latest_->DescribeAddresses(details, family, flags));
    }
    const std::uint32_t result = LayOutAdapterAddresses(*adapters, buffer, length);
    if (result == kResultBufferOverflow) promisedAddresses_ = {std::move(adapters), family, flags, {*length, now}};
    return result;
}

std::vector<std::string> LinuxAdapterSource::EvidenceFor(std::uint32_t index) {
    return latest_ == nullptr ? std::vector<std::string>{} : latest_->EvidenceFor(index);
}

std::string LinuxAdapterSource::ErrorText(std::uint32_t result) {
    switch (result) {
    case kResultSuccess: return "The operation completed successfully.";
    case kResultInvalidData: return "The adapter records need more room than was counted for them.";
    case kResultGenFailure: return failure_.empty() ? "A general failure occurred." : failure_;
    case kResultNotSupported: return "The request is not supported.";
    case kResultInvalidParameter: return "The parameter is incorrect.";
    case kResultBufferOverflow: return "The buffer is too small for the adapter records.";
    case kResultNoData: return "There is no network adapter.";
    default: return "Unknown error " + std::to_string(result) + ".";
    }
}

}  // namespace varnholt

#include "sources/linux/source.h"

#include <exception>
#include <system_error>
#include <thread>

#include "snapshot.h"

#include "sources/layout/adapter_addresses_layout.h"
#include "sources/layout/adapter_layout.h"

namespace varnholt {
namespace {

// How long the snapshot of a "too small" answer may serve the caller's retry.
constexpr std::chrono::seconds kRetryWindow{1};

}  // namespace

// An IPv6 read on a thread of its own; what the reader gave, or threw, waits
// for Finish.
struct LinuxAdapterSource::Ipv6ReadAhead {
    explicit Ipv6ReadAhead(const KernelIpv6Reader& reader)
        : thread([this, &reader] {
              try {
                  read = reader(state, failure);
              } catch (...) {
                  thrown = std::current_exception();
              }
          }) {}
    ~Ipv6ReadAhead() {
        if (thread.joinable()) thread.join();
    }

    // Waits for the read and hands on its result as the reader gave it.
    bool Finish(KernelIpv6State& into, std::string& reason) {
        thread.join();
        if (thrown) std::rethrow_exception(thrown);
        into = std::move(state);
        reason = std::move(failure);
        return read;
    }

    KernelIpv6State state;
    std::string failure;
    bool read = false;
    std::exception_ptr thrown;
    std::thread thread;  // last: it starts once the rest is made
};

LinuxAdapterSource::LinuxAdapterSource(std::string root, KernelStateReader reader, KernelIpv6Reader ipv6Reader)
    : files_(std::move(root)), reader_(std::move(reader)), ipv6Reader_(std::move(ipv6Reader)) {}

LinuxAdapterSource::~LinuxAdapterSource() = default;

std::uint32_t LinuxAdapterSource::TakeSnapshot() {
    ++snapshotsTaken_;
    ipv6Ahead_.reset();
    if (readIpv6Ahead_) {
        try {
            ipv6Ahead_ = std::make_unique<Ipv6ReadAhead>(ipv6Reader_);
        } catch (const std::system_error&) {
            // No thread: GetLinkDetails reads the IPv6 state itself.
        }
    }
    KernelState state;
    std::string failure;
    if (!reader_(state, failure)) {
        ipv6Ahead_.reset();
        failure_ = failure.empty() ? "cannot read the network configuration from the kernel" : failure;
        return kResultGenFailure;
    }
    latest_ = std::make_shared<const AdapterSnapshot>(DescribeAdapters(std::move(state), files_, explain_));
    return kResultSuccess;
}

bool LinuxAdapterSource::ReadIpv6(KernelIpv6State& state, std::string& failure) {
    if (ipv6Ahead_ == nullptr) return ipv6Reader_(state, failure);
    // The read belongs to the latest snapshot and serves one request only.
    const std::unique_ptr<Ipv6ReadAhead> ahead = std::move(ipv6Ahead_);
    return ahead->Finish(state, failure);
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
    const bool reuse = latestAwaitsRetry_ && latest_ != nullptr && *length >= promisedLength_ &&
                       now - promisedAt_ < kRetryWindow;
    latestAwaitsRetry_ = false;
    if (!reuse) {
        if (const std::uint32_t result = TakeSnapshot(); result != kResultSuccess) return result;
    }
    const std::uint32_t result = latest_->LayOutAdapters(buffer, length);
    latestAwaitsRetry_ = result == kResultBufferOverflow;
    if (latestAwaitsRetry_) {
        promisedLength_ = *length;
        promisedAt_ = now;
    }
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
        latestAwaitsRetry_ = false;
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
                       *length >= promised.length && now - promised.at < kRetryWindow;
    if (!reuse) {
        std::vector<LinkDetails> details;
        if (const std::uint32_t result = GetLinkDetails(details); result != kResultSuccess) return result;
        adapters = std::make_shared<const std::vector<AdapterAddressesDescription>>(
            latest_->DescribeAddresses(details, family, flags));
    }
    const std::uint32_t result = LayOutAdapterAddresses(*adapters, buffer, length);
    if (result == kResultBufferOverflow) promisedAddresses_ = {std::move(adapters), family, flags, *length, now};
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

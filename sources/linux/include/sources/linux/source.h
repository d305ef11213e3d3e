// The adapter source of Linux: the kernel's links, addresses and routes over
// netlink, DHCP and DNS details from the network manager's files, laid out
// as the Windows IP Helper queries lay out their records.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "report/adapter_evidence.h"
#include "report/adapter_source.h"
#include "sources/linux/kernel/netlink.h"
#include "sources/linux/link_details.h"
#include "sources/linux/system/files.h"

namespace varnholt {

class AdapterSnapshot;
struct AdapterAddressesDescription;

class LinuxAdapterSource : public AdapterInfoSource, public AdapterEvidence {
public:
    // Reads its files below `root` ("/" for the running system), the
    // kernel's state through `reader` and, for the JSON report only, its
    // IPv6 state through `ipv6Reader`.
    explicit LinuxAdapterSource(std::string root = "/", KernelStateReader reader = ReadKernelState,
                                KernelIpv6Reader ipv6Reader = ReadKernelIpv6);
    LinuxAdapterSource(const LinuxAdapterSource&) = delete;
    LinuxAdapterSource& operator=(const LinuxAdapterSource&) = delete;

    std::uint32_t GetAdaptersInfo(IP_ADAPTER_INFO* buffer, std::uint32_t* length) override;
    std::uint32_t GetPerAdapterInfo(std::uint32_t index, IP_PER_ADAPTER_INFO* buffer,
                                    std::uint32_t* length) override;
    std::string ErrorText(std::uint32_t result) override;

    // Behaves as GetAdaptersAddresses for the adapters of the last
    // GetAdaptersInfo, from GetLinkDetails and that snapshot. The answer to
    // a "too small" call serves the caller's retry, as for GetAdaptersInfo.
    std::uint32_t GetAdaptersAddresses(std::uint32_t family, std::uint32_t flags, IP_ADAPTER_ADDRESSES* buffer,
                                       std::uint32_t* length) override;

    // What the JSON report adds to the adapters of the last GetAdaptersInfo
    // (a new snapshot when there was none), one entry per adapter in the
    // same order. The IPv6 dumps and each link's speed are read now; the text
    // report never asks, so it never pays for them. kResultGenFailure when
    // the kernel cannot be read (ErrorText then says why).
    std::uint32_t GetLinkDetails(std::vector<LinkDetails>& details);

    // From now on every snapshot starts reading the IPv6 state on a thread
    // of its own while the IPv4 state is read, for the GetLinkDetails that
    // follows it: the two sets of dumps take their time side by side.
    // Without a thread to be had, the IPv6 state is read when asked.
    void ExpectAddressesQuery() override { readIpv6Ahead_ = true; }

    // From now on every snapshot keeps the evidence of each source it looked
    // at, which EvidenceFor gives for the latest one.
    void Explain() { explain_ = true; }
    std::vector<std::string> EvidenceFor(std::uint32_t index) override;

    // How often the system's state has been gathered so far.
    int SnapshotsTaken() const { return snapshotsTaken_; }

private:
    // What one read of the IPv6 state gave.
    struct Ipv6Read {
        KernelIpv6State state;
        std::string failure;
        bool read = false;
    };

    // Reads the IPv6 state into `state`, through the read started with the
    // latest snapshot where there is one.
    bool ReadIpv6(KernelIpv6State& state, std::string& failure);

    // Gathers a new snapshot into latest_; kResultGenFailure when the kernel
    // cannot be read (failure_ then says why).
    std::uint32_t TakeSnapshot();

    RootFiles files_;
    KernelStateReader reader_;
    KernelIpv6Reader ipv6Reader_;
    std::shared_ptr<const AdapterSnapshot> latest_;
    // What an answer "buffer too small" promised: the size it asked for, and
    // when.
    struct RetryPromise {
        std::uint32_t length = 0;
        std::chrono::steady_clock::time_point at;
        // Whether a call offering `offered` bytes at `now` is the retry that
        // the answer awaits: the room is there, and the call comes at once.
        bool KeptBy(std::uint32_t offered, std::chrono::steady_clock::time_point now) const;
    };
    // Set where latest_ was taken by an adapter query that answered "buffer
    // too small" and may answer the next adapter query.
    std::optional<RetryPromise> latestPromise_;
    // The descriptions of an addresses query that answered "buffer too
    // small", for the same query's retry.
    struct PromisedAddresses {
        std::shared_ptr<const std::vector<AdapterAddressesDescription>> adapters;
        std::uint32_t family = 0, flags = 0;
        RetryPromise promise;
    };
    PromisedAddresses promisedAddresses_;
    std::string failure_;
    int snapshotsTaken_ = 0;
    bool explain_ = false;
    bool readIpv6Ahead_ = false;
    // The IPv6 read started with the latest snapshot, if any (valid()). Last,
    // so that its thread has ended before the members it uses go.
    std::future<Ipv6Read> ipv6Ahead_;
};

}  // namespace varnholt

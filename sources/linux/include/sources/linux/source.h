// The adapter source of Linux: the kernel's links, addresses and routes over
// netlink, DHCP and DNS details from the network manager's files, laid out
// as the Windows IP Helper queries lay out their records.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "report/adapter_evidence.h"
#include "report/adapter_source.h"
#include "sources/linux/kernel/netlink.h"
#include "sources/linux/system/files.h"

namespace varnholt {

class AdapterSnapshot;

class LinuxAdapterSource : public AdapterInfoSource, public AdapterEvidence {
public:
    // Reads its files below `root` ("/" for the running system) and the
    // kernel's state through `reader`.
    explicit LinuxAdapterSource(std::string root = "/", KernelStateReader reader = ReadKernelState);

    std::uint32_t GetAdaptersInfo(IP_ADAPTER_INFO* buffer, std::uint32_t* length) override;
    std::uint32_t GetPerAdapterInfo(std::uint32_t index, IP_PER_ADAPTER_INFO* buffer,
                                    std::uint32_t* length) override;
    std::string ErrorText(std::uint32_t result) override;

    // From now on every snapshot keeps the evidence of each source it looked
    // at, which EvidenceFor gives for the latest one.
    void Explain() { explain_ = true; }
    std::vector<std::string> EvidenceFor(std::uint32_t index) override;

    // How often the system's state has been gathered so far.
    int SnapshotsTaken() const { return snapshotsTaken_; }

private:
    // Gathers a new snapshot into latest_; kResultGenFailure when the kernel
    // cannot be read (failure_ then says why).
    std::uint32_t TakeSnapshot();

    RootFiles files_;
    KernelStateReader reader_;
    std::shared_ptr<const AdapterSnapshot> latest_;
    // Whether latest_ was taken by an adapter query that answered "buffer too
    // small" and may answer the next adapter query.
    bool latestAwaitsRetry_ = false;
    std::uint32_t promisedLength_ = 0;  // the size that answer asked for
    std::chrono::steady_clock::time_point promisedAt_;
    std::string failure_;
    int snapshotsTaken_ = 0;
    bool explain_ = false;
};

}  // namespace varnholt

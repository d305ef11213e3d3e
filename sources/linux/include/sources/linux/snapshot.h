// One consistent picture of every adapter, put together from the kernel's
// state and the network manager's files.
#pragma once

#include <cstdint>
#include <vector>

#include "sources/layout/adapter_layout.h"
#include "sources/linux/files.h"
#include "sources/linux/netlink.h"

namespace varnholt {

struct AdapterSnapshot {
    std::vector<AdapterDescription> adapters;       // ascending interface index
    std::vector<PerAdapterDescription> perAdapter;  // same positions as `adapters`

    // The per-adapter description of interface `index`, or nullptr.
    const PerAdapterDescription* Find(std::uint32_t index) const;
};

// Describes every link of `state`, reading leases, resolver state and device
// information below `files`' root.
AdapterSnapshot DescribeAdapters(KernelState state, const RootFiles& files);

}  // namespace varnholt

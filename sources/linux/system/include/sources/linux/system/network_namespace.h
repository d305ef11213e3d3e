// Whether the program runs in the network namespace that the system's
// network managers run in. Their per-link state files under /run are named
// by interface index, and an index names another link in another namespace
// (inside `ip netns exec`, index 2 of the namespace is not the host's).
#pragma once

#include <string_view>

#include "sources/linux/system/files.h"
#include "sources/linux/system/indexed_files.h"

namespace varnholt {

enum class NamespaceMatch {
    kSame,     // the calling thread's network namespace is PID 1's
    kOther,    // it is another one
    kUnknown,  // cannot tell: neither proc/1/ns/net nor proc/1/net/dev (or
               // the thread's own) can be read
};

// Compares the calling thread's network namespace with PID 1's, through
// proc below the root: the network managers run in PID 1's namespace.
NamespaceMatch NetworkNamespaceOfInit(const RootFiles& files);

// The same for the process `pid` (decimal), such as a running DHCP client.
NamespaceMatch NetworkNamespaceOfProcess(const RootFiles& files, std::string_view pid);

// Whether the per-index state files describe the links of this namespace:
// not when the namespace is known to be another one than the managers'.
IndexedFiles IndexedFilesFor(NamespaceMatch match);

}  // namespace varnholt

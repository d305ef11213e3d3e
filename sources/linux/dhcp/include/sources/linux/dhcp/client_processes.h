// The DHCP clients that are known by their running processes: those of
// ConnMan and busybox udhcpc, found in proc.
// Only processes of this network namespace (or of one that cannot be told
// apart from it) count: a client in another namespace serves its links.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/linux/system/files.h"
#include "sources/linux/dhcp/lease_candidates.h"
#include "sources/linux/kernel/netlink.h"

namespace varnholt {

// Whether a link may still be served by a client known only by its process
// (ConnMan, udhcpc): no client has marked it, and none of its addresses has
// a limited lifetime, as those that DHCP clients add have. Only then are
// the processes looked for.
bool AnyLinkInQuestion(const std::vector<KernelLink>& links, const std::vector<KernelAddress>& addresses,
                       const LeaseCandidates& candidates);

// A process and its command line.
struct ProcessCommandLine {
    std::string pid;
    std::string arguments;  // each ended by a NUL, as proc gives them
};

// The processes of ConnMan and udhcpc, looked up in proc once, at the first
// question, and only where ConnMan's state folder or a udhcpc script is on
// the system: a system may run thousands of processes, and only those whose
// program name (comm) is connmand, udhcpc or busybox are read further.
class DhcpClientProcesses {
public:
    explicit DhcpClientProcesses(const RootFiles& files) : files_(files) {}

    bool ConnmanRuns();
    // The command lines of the udhcpc processes (and busybox's, which may
    // run udhcpc as an applet), of any namespace: udhcpc's reader tells
    // which serve a link here.
    const std::vector<ProcessCommandLine>& UdhcpcCommandLines();

private:
    void Scan();

    const RootFiles& files_;
    bool scanned_ = false;
    bool connman_ = false;
    std::vector<ProcessCommandLine> udhcpc_;
};

}  // namespace varnholt

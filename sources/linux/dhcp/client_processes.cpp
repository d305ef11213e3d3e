#include "sources/linux/dhcp/client_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "sources/linux/system/processes.h"

namespace varnholt {
namespace {

// Far above any DHCP client's command line.
constexpr std::size_t kCmdlineLimit = 32 * 1024;

// Whether a client known only by its process can run here at all: ConnMan
// keeps its state in var/lib/connman, which it makes when it first starts,
// and udhcpc configures nothing without its script, which busybox looks for
// at one of two places. Where neither is on the system, the look at every
// process (a few microseconds each) is saved.
bool ProcessClientsMayRun(const RootFiles& files) {
    for (const char* path : {"var/lib/connman", "etc/udhcpc/default.script", "usr/share/udhcpc/default.script"}) {
        if (files.ModifiedSeconds(path)) return true;
    }
    return false;
}

}  // namespace

bool AnyLinkInQuestion(const std::vector<KernelLink>& links, const std::vector<KernelAddress>& addresses,
                       const LeaseCandidates& candidates) {
    std::vector<std::uint32_t> leased;
    for (const KernelAddress& address : addresses) {
        if (address.finiteLifetime) leased.push_back(address.index);
    }
    std::sort(leased.begin(), leased.end());
    return std::any_of(links.begin(), links.end(), [&](const KernelLink& link) {
        return !std::binary_search(leased.begin(), leased.end(), link.index) && !candidates.For(link.index).enabled;
    });
}

bool DhcpClientProcesses::ConnmanRuns() {
    Scan();
    return connman_;
}

const std::vector<ProcessCommandLine>& DhcpClientProcesses::UdhcpcCommandLines() {
    Scan();
    return udhcpc_;
}

void DhcpClientProcesses::Scan() {
    if (scanned_) return;
    scanned_ = true;
    if (!ProcessClientsMayRun(files_)) return;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir(files_.Path("proc").c_str()), ::closedir);
    if (!proc) return;
    while (const dirent* entry = ::readdir(proc.get())) {
        const std::string pid = entry->d_name;
        if (!IsPid(pid)) continue;
        const std::string program = ProgramName(::dirfd(proc.get()), pid);
        if (program == "connmand") {
            if (!connman_ && InThisNamespace(files_, pid)) connman_ = true;
        } else if (program == "udhcpc" || program == "busybox") {
            if (auto cmdline = files_.Read("proc/" + pid + "/cmdline", kCmdlineLimit)) {
                udhcpc_.push_back({pid, std::move(*cmdline)});
            }
        }
    }
}

}  // namespace varnholt

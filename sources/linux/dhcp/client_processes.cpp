#include "sources/linux/dhcp/client_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "sources/linux/system/network_namespace.h"
#include "udhcpc.h"

namespace varnholt {
namespace {

// comm holds at most 15 characters and a line break.
constexpr std::size_t kCommLimit = 64;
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

bool IsPid(std::string_view name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos && name[0] != '0';
}

// The program name of process `pid`, or "", read relative to the proc
// folder `procFolder` with the fewest system calls (open, read, close):
// every process of the system is asked. Opened without blocking, and at
// most kCommLimit bytes read, whatever kind of file a made-up root holds
// there.
std::string ProgramName(int procFolder, const std::string& pid) {
    const int fd = ::openat(procFolder, (pid + "/comm").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    char text[kCommLimit];
    const ssize_t got = ::read(fd, text, sizeof text);
    ::close(fd);
    if (got <= 0) return {};
    return std::string(Trimmed(std::string_view(text, static_cast<std::size_t>(got))));
}

bool InThisNamespace(const RootFiles& files, const std::string& pid) {
    return NetworkNamespaceOfProcess(files, pid) != NamespaceMatch::kOther;
}

}  // namespace

bool PidFileNamesLiveProcess(const RootFiles& files, const std::string& pidFile,
                             std::initializer_list<std::string_view> names) {
    const auto text = files.Read(pidFile, kCommLimit);
    if (!text) return false;
    const std::string pid(Trimmed(*text));
    if (!IsPid(pid)) return false;
    const int procFolder = ::open(files.Path("proc").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFolder < 0) return false;
    const std::string program = ProgramName(procFolder, pid);
    ::close(procFolder);
    for (std::string_view name : names) {
        if (program == name) return InThisNamespace(files, pid);
    }
    return false;
}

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

const std::vector<std::string>& DhcpClientProcesses::UdhcpcInterfaces() {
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
            const auto cmdline = files_.Read("proc/" + pid + "/cmdline", kCmdlineLimit);
            auto interface = cmdline ? UdhcpcInterface(*cmdline) : std::nullopt;
            if (interface && InThisNamespace(files_, pid)) udhcpc_.push_back(std::move(*interface));
        }
    }
}

}  // namespace varnholt

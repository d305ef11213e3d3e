/*
 * Finds running DHCP clients through proc, either by checking the process a pid file names or by
 * one pass over all processes. Both compare the program name first and then drop a process known
 * to be in another network namespace. ConnmanRuns and UdhcpcInterfaces share the pass: whichever
 * is called first runs it, and later starts or exits go unseen by that object.
 */
#include "sources/linux/dhcp_processes.h"

#include "sources/linux/network_namespace.h"
#include "sources/linux/udhcpc.h"

namespace varnholt {
namespace {

// comm holds at most 15 characters and a line break.
constexpr std::size_t kCommLimit = 64;
// Far above any DHCP client's command line.
constexpr std::size_t kCmdlineLimit = 32 * 1024;

// Takes "42" but not "", "0", "042" or "self", so text from a pid file can add only digits to a
// proc path.
bool IsPid(std::string_view name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos && name[0] != '0';
}

std::string ProgramName(const RootFiles& files, const std::string& pid) {
    const auto comm = files.Read("proc/" + pid + "/comm", kCommLimit);
    return comm ? std::string(Trimmed(*comm)) : std::string();
}

// Only kOther excludes a process; one whose namespace cannot be told still counts.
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
    const std::string program = ProgramName(files, pid);
    for (std::string_view name : names) {
        if (program == name) return InThisNamespace(files, pid);
    }
    return false;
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
    // Set before the listing, so an empty or failed one is not tried again.
    scanned_ = true;
    for (const std::string& entry : files_.List("proc")) {
        if (!IsPid(entry)) continue;
        const std::string program = ProgramName(files_, entry);
        if (program == "connmand") {
            if (!connman_ && InThisNamespace(files_, entry)) connman_ = true;
        } else if (program == "udhcpc" || program == "busybox") {
            const auto cmdline = files_.Read("proc/" + entry + "/cmdline", kCmdlineLimit);
            auto interface = cmdline ? UdhcpcInterface(*cmdline) : std::nullopt;
            if (interface && InThisNamespace(files_, entry)) udhcpc_.push_back(std::move(*interface));
        }
    }
}

}  // namespace varnholt

/*
 * Marks the links udhcpc serves, first from pid files in run/, then, while a link is still in
 * question, from DHCP sockets; each source is named through From before its RunsDhcp calls.
 */
#include "udhcpc.h"

#include "sources/linux/system/processes.h"

namespace varnholt {

std::optional<std::string_view> UdhcpcPidInterface(std::string_view fileName) {
    return NameBetween(fileName, "udhcpc.", ".pid");
}

void MarkRunningUdhcpcs(const RootFiles& files, LeaseCandidates& candidates, DhcpClientProcesses& processes,
                        bool linkInQuestion) {
    for (const std::string& entry : files.List("run")) {
        const auto name = UdhcpcPidInterface(entry);
        const auto index = name ? candidates.IndexOf(*name) : std::nullopt;
        // A leftover pid file whose number is now free or another program's marks nothing.
        // "busybox" is accepted since a client started as "busybox udhcpc" bears that name.
        if (!index || !PidFileNamesLiveProcess(files, "run/" + entry, {"udhcpc", "busybox"})) continue;
        candidates.From([&] { return "udhcpc's pid file " + files.Path("run/" + entry) + " (a live udhcpc)"; });
        candidates.RunsDhcp(*index, DhcpClient::kUdhcpc);
    }
    if (!linkInQuestion) return;
    candidates.From([] {
        return std::string("the kernel's socket diagnostics (a DHCP socket of root's on the link, as udhcpc holds "
                           "while it asks for a lease)");
    });
    for (const std::uint32_t index : processes.RootDhcpSocketLinks()) {
        if (candidates.Has(index)) candidates.RunsDhcp(index, DhcpClient::kUdhcpc);
    }
}

}  // namespace varnholt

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
        if (index && PidFileNamesLiveProcess(files, "run/" + entry, {"udhcpc", "busybox"})) candidates.RunsDhcp(*index);
    }
    if (!linkInQuestion) return;
    for (const std::uint32_t index : processes.RootDhcpSocketLinks()) {
        if (candidates.Has(index)) candidates.RunsDhcp(index);
    }
}

}  // namespace varnholt

// busybox udhcpc keeps no lease state: that it runs on a link is told by
// its command line (proc/PID/cmdline) or by the pid file that ifupdown has
// it write (run/udhcpc.IFACE.pid).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include "sources/linux/dhcp/client_processes.h"
#include "sources/linux/system/files.h"
#include "sources/linux/dhcp/lease_candidates.h"

namespace varnholt {

// The interface a udhcpc command line (its arguments, each ended by a NUL,
// as proc gives them) runs on: the last -i IFACE, -iIFACE, --interface IFACE
// or --interface=IFACE, else udhcpc's default eth0. Nothing for a command
// line of another program (udhcpc6, or busybox running another applet).
std::optional<std::string> UdhcpcInterface(std::string_view cmdline);

// The interface of ifupdown's pid file "udhcpc.IFACE.pid"; nothing for
// another file name.
std::optional<std::string_view> UdhcpcPidInterface(std::string_view fileName);

// Marks the links that a live udhcpc serves: by ifupdown's pid files in
// run/, then, while `linkInQuestion` (AnyLinkInQuestion), by the command
// lines of the udhcpc processes.
void MarkRunningUdhcpcs(const RootFiles& files, LeaseCandidates& candidates, DhcpClientProcesses& processes,
                        bool linkInQuestion);

}  // namespace varnholt

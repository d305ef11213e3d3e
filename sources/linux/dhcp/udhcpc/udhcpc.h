// busybox udhcpc keeps no lease state: that it runs on a link is told by
// the pid file that ifupdown has it write (run/udhcpc.IFACE.pid), or,
// without one, by the socket it listens on while it asks for a lease or
// renews one. Between the two it holds no socket at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include "sources/linux/dhcp/client_processes.h"
#include "sources/linux/system/files.h"
#include "sources/linux/dhcp/lease_candidates.h"

namespace varnholt {

// The interface of ifupdown's pid file "udhcpc.IFACE.pid"; nothing for
// another file name.
std::optional<std::string_view> UdhcpcPidInterface(std::string_view fileName);

// Marks the links that a live udhcpc serves: by ifupdown's pid files in
// run/ (root's, naming a live udhcpc or busybox of root's), then, while
// `linkInQuestion` (AnyLinkInQuestion), the links on which a socket of
// root's listens for DHCP replies.
void MarkRunningUdhcpcs(const RootFiles& files, LeaseCandidates& candidates, DhcpClientProcesses& processes,
                        bool linkInQuestion);

}  // namespace varnholt

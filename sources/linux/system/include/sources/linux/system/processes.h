// Processes, as proc below the root shows them, and the pid files that name
// them: evidence that a DHCP client runs counts only where no other user of
// the machine can fake it.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "sources/linux/system/files.h"

namespace varnholt {

// Whether process `pid` runs as one of `users` (both its real and its
// effective user id, from proc/PID/status), is alive (neither a zombie nor
// dead: its state is not Z or X) and is of this network namespace. A
// process whose namespace cannot be read is not of this one: a zombie's
// cannot, nor, under hidepid, another user's.
bool LiveProcessOf(const RootFiles& files, const std::string& pid, const std::vector<uid_t>& users);

// Whether `pidFile` is one that only root can have written: a regular
// file (not a symbolic link) owned by the owner of the root folder (root,
// for the system's "/") and writable by no group and no other user.
bool PidFileOfRoot(const RootFiles& files, const std::string& pidFile);

// Whether the pid file `pidFile` is root's (PidFileOfRoot) and names a
// live process of this namespace that runs as one of `users` (root, or
// also a client's own privilege-separation user) and is one of the
// programs `names` (its proc/PID/comm). A pid file whose number now
// belongs to another user's process, whatever its name, names none.
bool PidFileNamesLiveProcess(const RootFiles& files, const std::string& pidFile,
                             std::initializer_list<std::string_view> names, const std::vector<uid_t>& users = {0});

}  // namespace varnholt

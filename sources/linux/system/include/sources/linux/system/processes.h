// Processes, as proc below the root shows them: what program a process
// runs, and whether a pid file names a live one of this network namespace.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "sources/linux/system/files.h"

namespace varnholt {

// Whether `name`, an entry of proc, is a process id.
bool IsPid(std::string_view name);

// The program name of process `pid` (proc/PID/comm), or "", read relative to
// the proc folder `procFolder` with the fewest system calls (open, read,
// close): a caller may ask every process of the system.
std::string ProgramName(int procFolder, const std::string& pid);

// Whether process `pid` is of this network namespace, or of one that cannot
// be told apart from it.
bool InThisNamespace(const RootFiles& files, const std::string& pid);

// Whether the process whose pid the file `pidFile` holds is alive, is one of
// the programs `names` (its proc/PID/comm) and is of this namespace.
bool PidFileNamesLiveProcess(const RootFiles& files, const std::string& pidFile,
                             std::initializer_list<std::string_view> names);

}  // namespace varnholt

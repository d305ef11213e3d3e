#include "sources/linux/system/processes.h"

#include <fcntl.h>
#include <unistd.h>

#include "sources/linux/system/network_namespace.h"

namespace varnholt {
namespace {

// comm holds at most 15 characters and a line break.
constexpr std::size_t kCommLimit = 64;
}  // namespace

bool IsPid(std::string_view name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos && name[0] != '0';
}

// Opened without blocking, and at most kCommLimit bytes read, whatever kind
// of file a made-up root holds there.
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

}  // namespace varnholt

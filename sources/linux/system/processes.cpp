#include "sources/linux/system/processes.h"

#include <sys/stat.h>

#include <algorithm>

#include "sources/linux/system/network_namespace.h"

namespace varnholt {
namespace {

// comm holds at most 15 characters and a line break.
constexpr std::size_t kCommLimit = 64;
// proc/PID/status is about 1.5 KiB; its State and Uid lines come first.
constexpr std::size_t kStatusLimit = 16 * 1024;

// The value of the line "KEY:\t..." of a proc status text, or nothing.
std::optional<std::string_view> StatusValue(std::string_view status, std::string_view key) {
    std::optional<std::string_view> value;
    ForEachLine(status, [&](std::string_view line) {
        if (!value && line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':') {
            value = Trimmed(line.substr(key.size() + 1));
        }
    });
    return value;
}

// The first two numbers of a Uid line: the real and the effective user id.
bool RealAndEffectiveIn(std::string_view uids, const std::vector<uid_t>& users) {
    for (int field = 0; field < 2; ++field) {
        const std::size_t end = uids.find_first_of(" \t");
        const auto uid = DecimalText<uid_t>(uids.substr(0, end));
        if (!uid || std::find(users.begin(), users.end(), *uid) == users.end()) return false;
        if (end == std::string_view::npos) return field == 1;
        uids = Trimmed(uids.substr(end));
    }
    return true;
}

// Whether `name`, an entry of proc, is a process id.
bool IsPid(std::string_view name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos && name[0] != '0';
}

// The program name of process `pid` (proc/PID/comm), or "".
std::string ProgramName(const RootFiles& files, const std::string& pid) {
    const auto comm = files.Read("proc/" + pid + "/comm", kCommLimit);
    return comm ? std::string(Trimmed(*comm)) : std::string();
}

}  // namespace

bool LiveProcessOf(const RootFiles& files, const std::string& pid, const std::vector<uid_t>& users) {
    const auto status = files.Read("proc/" + pid + "/status", kStatusLimit);
    if (!status) return false;
    const auto state = StatusValue(*status, "State");
    if (!state || state->empty() || *state->begin() == 'Z' || *state->begin() == 'X') return false;
    const auto uids = StatusValue(*status, "Uid");
    if (!uids || !RealAndEffectiveIn(*uids, users)) return false;
    return NetworkNamespaceOfProcess(files, pid) == NamespaceMatch::kSame;
}

bool PidFileOfRoot(const RootFiles& files, const std::string& pidFile) {
    struct stat root {}, file {};
    if (::stat(files.Path("").c_str(), &root) != 0 || ::lstat(files.Path(pidFile).c_str(), &file) != 0) {
        return false;
    }
    return S_ISREG(file.st_mode) && file.st_uid == root.st_uid && (file.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool PidFileNamesLiveProcess(const RootFiles& files, const std::string& pidFile,
                             std::initializer_list<std::string_view> names, const std::vector<uid_t>& users) {
    if (!PidFileOfRoot(files, pidFile)) return false;
    const auto text = files.Read(pidFile, kCommLimit);
    if (!text) return false;
    const std::string pid(Trimmed(*text));
    if (!IsPid(pid)) return false;
    const std::string program = ProgramName(files, pid);
    if (std::find(names.begin(), names.end(), program) == names.end()) return false;
    return LiveProcessOf(files, pid, users);
}

}  // namespace varnholt

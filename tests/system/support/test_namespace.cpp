/*
 * Makes and removes network namespaces through the ip command, and ends a daemon by its pid file.
 * A failed creation does not throw but is kept in ok_ and why_.
 */
#include "support/test_namespace.h"

#include <signal.h>

#include <filesystem>
#include <fstream>

namespace varnholt::testing {

// Process id and counter keep names apart between test processes and within one, as in x-s-4711-1
// and x-c-4711-2.
Namespace::Namespace(const std::string& prefix)
    : name_(prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++count_)) {
    // A leftover of the same name would make the add fail; having none to delete is fine, so the
    // result is ignored.
    Run("ip netns del " + name_);
    const CommandResult added = Run("ip netns add " + name_);
    ok_ = added.status == 0;
    why_ = added.output;
}

Namespace::~Namespace() {
    Run("ip netns del " + name_);
    std::error_code ignored;
    std::filesystem::remove_all("/etc/netns/" + name_, ignored);
    std::filesystem::remove("/etc/netns", ignored);  // only when empty
}

::testing::AssertionResult Namespace::Ip(const std::vector<std::string>& commands) const {
    for (const std::string& command : commands) {
        const CommandResult result = Run("ip -n " + name_ + " " + command);
        if (result.status != 0) return ::testing::AssertionFailure() << "ip " << command << ": " << result.output;
    }
    return ::testing::AssertionSuccess();
}

std::string Namespace::IpOutput(const std::string& command) const {
    return Run("ip -n " + name_ + " " + command).output;
}

void Namespace::SetResolvConf(std::string_view text) const {
    // ip netns exec binds the files of this folder over those in /etc, so programs started through
    // Exec see this resolv.conf.
    std::filesystem::create_directories("/etc/netns/" + name_);
    std::ofstream("/etc/netns/" + name_ + "/resolv.conf") << text;
}

CommandResult Namespace::Exec(const std::string& program) const {
    return Run("ip netns exec " + name_ + " " + program);
}

DaemonByPidFile::~DaemonByPidFile() {
    std::ifstream file(pidFile_);
    pid_t pid = 0;
    // A missing file fails the read. Zero and negative numbers would signal whole process groups,
    // and 1 is init, hence the bound.
    if (file >> pid && pid > 1) ::kill(pid, SIGTERM);
}

}  // namespace varnholt::testing

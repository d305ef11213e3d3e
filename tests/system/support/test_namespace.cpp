#include "support/test_namespace.h"

#include <signal.h>

#include <chrono>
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

::testing::AssertionResult Namespace::WaitForUsableIpv6(const std::string& link, int seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string addresses;
    for (;;) {
        addresses = IpOutput("-j -6 addr show dev " + link);
        if (addresses.find("\"dadfailed\":true") != std::string::npos) {
            return ::testing::AssertionFailure() << "duplicate address detection failed on " << link << ": " << addresses;
        }
        const bool linkLocal = addresses.find("\"scope\":\"link\"") != std::string::npos;
        if (linkLocal && addresses.find("\"tentative\":true") == std::string::npos) return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ::testing::AssertionFailure() << link << " has no usable IPv6 link-local address after " << seconds
                                         << " s (none yet, or still tentative): " << addresses;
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

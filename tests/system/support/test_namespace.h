// A network namespace of a test's own, and a daemon stopped by its pid file.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/commands.h"

namespace varnholt::testing {

// A network namespace named after its prefix and this process, deleted
// (with its /etc/netns folder) when the object goes, whatever the test's
// outcome.
class Namespace {
public:
    explicit Namespace(const std::string& prefix = "varnholt-test");
    ~Namespace();
    Namespace(const Namespace&) = delete;
    Namespace& operator=(const Namespace&) = delete;

    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }
    const std::string& name() const { return name_; }

    // Runs `ip -n NAME` with each line of `commands`; false on the first failure.
    ::testing::AssertionResult Ip(const std::vector<std::string>& commands) const;
    std::string IpOutput(const std::string& command) const;

    // Waits until `link` has an IPv6 link-local address and none of its IPv6
    // addresses is tentative: the kernel refuses to bind a socket to an
    // address still in duplicate address detection, and even without
    // detection an address is tentative until the kernel's address work has
    // run, which a loaded machine delays. Fails after `seconds` with what ip
    // shows of the link.
    ::testing::AssertionResult WaitForUsableIpv6(const std::string& link, int seconds = 30) const;

    void SetResolvConf(std::string_view text) const;

    CommandResult Exec(const std::string& program) const;

    // Runs `work` on a thread that has entered the namespace.
    template <typename Work>
    void Enter(Work work) const {
        std::thread([&] {
            const int fd = ::open(("/var/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::setns(fd, CLONE_NEWNET), 0);
            ::close(fd);
            work();
        }).join();
    }

private:
    static inline int count_ = 0;
    std::string name_;
    bool ok_ = false;
    std::string why_;
};

#define SKIP_UNLESS_NAMESPACES(ns)                                                              \
    if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";                      \
    if (!(ns).ok()) GTEST_SKIP() << "cannot create a network namespace (ip netns add): " << (ns).why()

// Stops the daemon whose pid file this names when the object goes.
class DaemonByPidFile {
public:
    explicit DaemonByPidFile(std::string pidFile) : pidFile_(std::move(pidFile)) {}
    ~DaemonByPidFile();
    DaemonByPidFile(const DaemonByPidFile&) = delete;
    DaemonByPidFile& operator=(const DaemonByPidFile&) = delete;

private:
    std::string pidFile_;
};

}  // namespace varnholt::testing

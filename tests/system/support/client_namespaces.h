// A DHCP server and a client machine in network namespaces: dnsmasq serves
// 192.0.2.0/24 on one end of a veth pair; the other end, c0, sits in a
// namespace of its own with private mount, host name and process
// namespaces, where /run is empty, /var/lib is a folder of the test's, /etc
// takes writes into an overlay and /sys is read-only (as in a container).
// A client run there changes nothing of this machine, and every process
// started there ends with the namespaces.
#pragma once

#include <sys/types.h>

#include <string>

#include <gtest/gtest.h>

#include "support/commands.h"
#include "support/test_namespace.h"
#include "testing/temp_root.h"

namespace varnholt::testing {

inline constexpr char kDhcpServerAddress[] = "192.0.2.1";
inline constexpr char kClientLink[] = "c0";

class ClientNamespaces {
public:
    // `prefix` names the namespaces; `dnsServers` is the servers' list the
    // leases give, comma-separated.
    ClientNamespaces(const std::string& prefix, const std::string& dnsServers);
    ~ClientNamespaces();
    ClientNamespaces(const ClientNamespaces&) = delete;
    ClientNamespaces& operator=(const ClientNamespaces&) = delete;

    // The lease time dnsmasq gives ("1h" unless set; "infinite"), set
    // before SetUp.
    void SetLeaseTime(const std::string& leaseTime) { leaseTime_ = leaseTime; }

    // The namespaces and the client machine, with dnsmasq serving when
    // `serve` (else nothing answers); a failure says which step failed and
    // its output.
    ::testing::AssertionResult SetUp(bool serve);
    bool NamespacesOk() const { return server_.ok() && client_.ok(); }
    std::string NamespacesWhy() const { return server_.why() + client_.why(); }

    // Runs `script` with sh on the client machine, as root or as `user`.
    CommandResult Run(const std::string& script) const;
    CommandResult RunAs(const std::string& user, const std::string& script) const;

    // Waits up to `seconds` until `test` (a shell test) holds on the client
    // machine.
    ::testing::AssertionResult WaitUntil(const std::string& test, int seconds) const;
    // Waits until c0 also holds an address of the server's network.
    ::testing::AssertionResult WaitForLease(const std::string& ready, int seconds) const;
    // Waits until no IPv6 address of c0 is still in duplicate address
    // detection: reports taken one after another then show the same states.
    ::testing::AssertionResult WaitForSettledIpv6(int seconds) const;
    std::string LeasedAddress() const;

    // A folder of the test's outside the client machine (logs, configs).
    const std::string& Folder() const { return folder_.Path(); }

private:
    ::testing::AssertionResult Link();
    ::testing::AssertionResult StartServer();
    ::testing::AssertionResult StartMachine();
    void StopMachine();
    std::string Enter() const;

    TempRoot folder_;
    Namespace server_, client_;
    DaemonByPidFile dnsmasq_;
    std::string dnsServers_;
    std::string leaseTime_ = "1h";
    pid_t spawned_ = -1;  // `ip netns exec ... unshare`
    pid_t machine_ = -1;  // its child: PID 1 of the client machine
};

}  // namespace varnholt::testing

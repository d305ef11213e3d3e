#include "support/client_namespaces.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace varnholt::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The first child of `pid`, or -1 while it has none.
pid_t FirstChild(pid_t pid) {
    // The kernel lists the process ids with blanks between them: from "4711 4720 " std::stol reads
    // 4711 and stops. A process that is gone gives an empty text, and so -1 as well.
    const std::string children =
        ReadText("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    return children.empty() ? -1 : static_cast<pid_t>(std::stol(children));
}

// The machine's first process: it reaps every process that ends there, as
// an init does (a client's files are read by whether their process lives),
// and ends the machine after ten minutes should the test not.
constexpr char kInit[] =
    "import os, time\n"
    "end = time.monotonic() + 600\n"
    "while time.monotonic() < end:\n"
    "    try:\n"
    "        os.waitpid(-1, os.WNOHANG)\n"
    "    except ChildProcessError:\n"
    "        pass\n"
    "    time.sleep(0.05)\n";

}  // namespace

// The pid file's path must match the one StartServer passes to dnsmasq. folder_ is declared before
// dnsmasq_, so its path is ready here and it outlives dnsmasq_, which reads the file on
// destruction.
ClientNamespaces::ClientNamespaces(const std::string& prefix, const std::string& dnsServers)
    : server_(prefix + "-s"), client_(prefix + "-c"), dnsmasq_(folder_.Path() + "/dnsmasq.pid"),
      dnsServers_(dnsServers) {}

ClientNamespaces::~ClientNamespaces() { StopMachine(); }

::testing::AssertionResult ClientNamespaces::SetUp(bool serve) {
    if (auto linked = Link(); !linked) return linked;
    if (serve) {
        if (auto server = StartServer(); !server) return server;
    }
    return StartMachine();
}

::testing::AssertionResult ClientNamespaces::Link() {
    if (auto linked = server_.Ip({
            "link add s0 type veth peer name " + std::string(kClientLink) + " netns " + client_.name(),
            "addr add " + std::string(kDhcpServerAddress) + "/24 dev s0",
            "link set s0 up",
        });
        !linked) {
        return linked;
    }
    // c0 comes up without an address, so a 192.0.2.x address seen there later was set after this
    // step.
    return client_.Ip({"link set lo up", "link set " + std::string(kClientLink) + " up"});
}

::testing::AssertionResult ClientNamespaces::StartServer() {
    // Some clients drop offers whose checksum the veth left to offload.
    const CommandResult offload = server_.Exec("ethtool -K s0 tx off");
    if (offload.status != 0) return ::testing::AssertionFailure() << "ethtool -K s0 tx off: " << offload.output;
    const std::string& dir = folder_.Path();
    const CommandResult served = server_.Exec(
        "dnsmasq --conf-file=/dev/null --port=0 --interface=s0 --bind-interfaces --no-ping"
        " --dhcp-range=192.0.2.100,192.0.2.200,255.255.255.0," + leaseTime_ + " --dhcp-option=6," + dnsServers_ +
        " --dhcp-leasefile=" + Quoted(dir + "/dnsmasq.leases") + " --pid-file=" + Quoted(dir + "/dnsmasq.pid"));
    if (served.status != 0) return ::testing::AssertionFailure() << "dnsmasq: " << served.output;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ClientNamespaces::StartMachine() {
    const std::string& dir = folder_.Path();
    for (const char* sub : {"var-lib", "etc-writes"}) std::filesystem::create_directories(dir + "/" + sub);
    ::chmod((dir + "/var-lib").c_str(), 0755);
    // The writes to /etc go to a tmpfs, which any file system can hold.
    const std::string writes = dir + "/etc-writes";
    // The steps are chained with &&, so machine-ready appears only after every mount has worked.
    // Private propagation comes first to keep the later mounts from spreading to the host. The
    // overlay's upper and work folders share one tmpfs because overlayfs wants both on the same
    // file system. The final exec puts python in the shell's place, so it keeps the shell's
    // process id.
    const std::string script =
        "mount --make-rprivate / && mount -t tmpfs -o mode=755 tmpfs /run"
        " && mount --bind " + Quoted(dir + "/var-lib") + " /var/lib"
        " && mount -t tmpfs tmpfs " + Quoted(writes) +
        " && mkdir " + Quoted(writes + "/upper") + " " + Quoted(writes + "/work") +
        " && mount -t overlay overlay -o " +
        Quoted("lowerdir=/etc,upperdir=" + writes + "/upper,workdir=" + writes + "/work") + " /etc"
        " && mount -o remount,bind,ro /sys && touch /run/client-machine " + Quoted(dir + "/machine-ready") +
        " && exec python3 -c " + Quoted(kInit);
    // A new process namespace takes in only children, hence --fork: unshare stays outside and sh
    // becomes process 1 inside. ip replaces itself with unshare, so the spawned process is the
    // direct parent of sh.
    std::vector<std::string> words = {"ip", "netns", "exec", client_.name(), "unshare", "--mount", "--uts", "--pid",
                                      "--fork", "--mount-proc", "sh", "-c", script};
    // These pointers lead into the strings of `words`, which must stay unchanged until the spawn
    // call returns.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = dir + "/machine.log";
    // The order matters: descriptor 1 is opened on the log first, then 2 becomes a copy of it, so
    // the failures below can quote both streams.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = ::posix_spawnp(&spawned_, "ip", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself. spawned_ is unspecified after a failure, so it
    // is reset before StopMachine could signal it.
    if (spawned != 0) {
        spawned_ = -1;
        return ::testing::AssertionFailure() << "cannot start ip netns exec: " << std::strerror(spawned);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(dir + "/machine-ready")) {
        // This call reaps a process that ended early, after which its number may be reused;
        // clearing spawned_ keeps StopMachine from touching it. At the timeout below it stays set,
        // since the process still has to be killed and reaped.
        if (::waitpid(spawned_, nullptr, WNOHANG) == spawned_) {
            spawned_ = -1;
            return ::testing::AssertionFailure() << "the client machine did not start: " << ReadText(log);
        }
        if (Clock::now() > deadline) {
            return ::testing::AssertionFailure() << "the client machine did not start: " << ReadText(log);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The child itself made machine-ready, so it exists by now. The number is the one seen from
    // this process's namespace, as kill and nsenter need it.
    machine_ = FirstChild(spawned_);
    if (machine_ <= 0) return ::testing::AssertionFailure() << "the client machine has no process";
    // Nothing runs unless entering the machine lands on its private /run.
    const CommandResult entered = Run("test -e /run/client-machine");
    if (entered.status != 0) {
        return ::testing::AssertionFailure()
               << "entering the client machine does not reach its /run: " << entered.output;
    }
    return ::testing::AssertionSuccess();
}

void ClientNamespaces::StopMachine() {
    // PID 1 of the machine's process namespace: its end ends every process there.
    if (machine_ > 0) ::kill(machine_, SIGKILL);
    if (spawned_ > 0) {
        // With machine_ known, unshare ends by itself once its child is dead. Otherwise it is
        // killed here, or the waitpid below could block.
        if (machine_ <= 0) ::kill(spawned_, SIGKILL);
        ::waitpid(spawned_, nullptr, 0);
    }
}

// Enters the machine's namespaces and its root folder: where this test runs
// in a chroot, the mount namespace's own root is this machine's.
std::string ClientNamespaces::Enter() const {
    return "nsenter -t " + std::to_string(machine_) + " --mount --net --uts --pid --root --";
}

CommandResult ClientNamespaces::Run(const std::string& script) const {
    // Quoting carries the script through the outer shell as one word for the inner sh. The
    // qualifier is needed because the member Run hides the free function.
    return testing::Run(Enter() + " sh -c " + Quoted(script));
}

CommandResult ClientNamespaces::RunAs(const std::string& user, const std::string& script) const {
    // `user` goes into the command unquoted, so it must be a plain word.
    return testing::Run(Enter() + " runuser -u " + user + " -- sh -c " + Quoted(script));
}

std::string ClientNamespaces::LeasedAddress() const {
    const std::string shown = client_.IpOutput("-4 -o addr show dev " + std::string(kClientLink));
    const std::size_t at = shown.find("inet 192.0.2.");
    if (at == std::string::npos) return "";
    const std::size_t start = at + 5;
    return shown.substr(start, shown.find('/', start) - start);
}

::testing::AssertionResult ClientNamespaces::WaitUntil(const std::string& test, int seconds) const {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    // The test runs at least once, even with zero seconds. The deadline is checked only between
    // runs, so a slow test can overrun it.
    while (Run(test).status != 0) {
        if (Clock::now() > deadline) return ::testing::AssertionFailure() << "not after " << seconds << " s: " << test;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ClientNamespaces::WaitForLease(const std::string& ready, int seconds) const {
    // `ready` runs only once the address is there. It must not be empty, as sh rejects a command
    // that ends in &&.
    return WaitUntil("ip -4 -o addr show dev " + std::string(kClientLink) + " | grep -q 'inet 192.0.2.' && " + ready,
                     seconds);
}

::testing::AssertionResult ClientNamespaces::WaitForSettledIpv6(int seconds) const {
    return WaitUntil("! ip -6 addr show dev " + std::string(kClientLink) + " tentative | grep -q inet6", seconds);
}

}  // namespace varnholt::testing

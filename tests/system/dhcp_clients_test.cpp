// Real DHCP clients, each on a client machine of its own (network
// namespaces, private /run, /var/lib and /etc), against dnsmasq, against no
// server at all, and stopped after a lease with a static address put in its
// place: what varnholt-report and its JSON say about the client's link,
// read as root and as a normal user. Before the report the machine's
// resolv.conf is replaced, as another resolver manager would, so the DNS
// servers shown come from the client's own state where it keeps them.
// Needs root; a client this machine cannot provide is skipped and says why.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/client_namespaces.h"
#include "support/commands.h"
#include "support/report_blocks.h"
#include "support/report_json.h"

namespace varnholt {
namespace {

using testing::Blocks;
using testing::ClientNamespaces;
using testing::CommandResult;
using testing::HasProgram;
using testing::Lines;
using testing::Quoted;
using testing::SplitLines;

// The report under test: this build's, or the one VARNHOLT_REPORT_UNDER_TEST
// names (another build's, to compare what each says). It asks the
// machine's own bus, whatever bus the test's environment names.
std::string ReportUnderTest() {
    const char* other = std::getenv("VARNHOLT_REPORT_UNDER_TEST");
    return other != nullptr && *other != '\0' ? other : VARNHOLT_REPORT_PROGRAM;
}
const std::string kReportProgram = "env -u DBUS_SYSTEM_BUS_ADDRESS " + Quoted(ReportUnderTest());

// What dnsmasq's leases give, and what the resolv.conf says after them.
const Lines kLeaseDns = {"198.51.100.53", "198.51.100.54"};
const Lines kResolvConfDns = {"192.0.2.99"};

// The report's DHCP facts for c0, as one reader sees them.
struct Facts {
    std::string dhcpEnabled, dhcpServer;
    Lines dns;
};

struct Client {
    std::string name;
    Lines programs = {};       // needed on this machine
    std::string package = {};  // unpacked into the cache instead of installed, or empty
    bool debian13 = false;     // run from a Debian 13 root ($CLIENT) instead
    bool reportInRoot = false;  // the report, too, runs in that root (its users)
    bool bus = false;          // needs a D-Bus system bus of its own
    // Shell commands that start the client on the machine ($CLIENT: the
    // unpacked package's folder, $LOG: a log file), and a shell test that
    // holds once its lease is written.
    std::string start = {}, leased = {};
    // The start where no server answers (a client that waits for a lease
    // in the foreground is sent to the background at once; empty: the
    // same), and a shell test that holds once its state says it runs.
    std::string startUnanswered = {}, running = {};
    // Stops the client as its administrator would, leaving its files, and
    // kills it (empty: the same).
    std::string stop = {}, kill = {};
    Facts leaseAsRoot, leaseAsUser, unansweredAsRoot, unansweredAsUser;
};

std::ostream& operator<<(std::ostream& out, const Client& client) { return out << client.name; }

const std::string kUnpacked = "LD_LIBRARY_PATH=\"$CLIENT/usr/lib/x86_64-linux-gnu\" timeout 120 \"$CLIENT\"/usr/sbin/";
const std::string kIndex = "$(cat /sys/class/net/c0/ifindex)";
// Lets the Debian 13 root at $CLIENT see the machine's state folders.
const std::string kDebian13Root =
    "for d in run var/lib proc sys dev; do mount --bind /$d \"$CLIENT\"/$d || exit 1; done && ";
// Writes NetworkManager's configuration and c0's profile (IPv4 by DHCP,
// `ipv4` added to its [ipv4] section; root's alone, as NetworkManager keeps
// profiles), then starts `networkManager`, the program as it is run, with
// them.
std::string NetworkManagerStart(const std::string& networkManager, const std::string& ipv4 = "") {
    return "mkdir -p /run/NetworkManager/system-connections /var/lib/NetworkManager"
           " && printf '[main]\\nplugins=keyfile\\n' > /run/NetworkManager/test.conf"
           " && printf '[connection]\\nid=c0\\nuuid=5f2a4c1e-0b3d-4e5f-8a9b-0c1d2e3f4a5b\\ntype=ethernet\\n"
           "interface-name=c0\\n[ipv4]\\nmethod=auto\\n" + ipv4 +
           "[ipv6]\\nmethod=ignore\\n' > /run/NetworkManager/system-connections/c0.nmconnection"
           " && chmod 600 /run/NetworkManager/system-connections/c0.nmconnection"
           " && (" + networkManager + " --no-daemon --config=/run/NetworkManager/test.conf > $LOG 2>&1 &)";
}
// NetworkManager's device state once it holds a lease.
const std::string kNetworkManagerLeased = "grep -qs dhcp4.ip_address /run/NetworkManager/devices/" + kIndex;
// While it waits for its first lease it writes nothing that says so (its
// device file names the connection once it holds one): its bus tells, to
// any user.
const std::string kNetworkManagerActivating =
    "dbus-send --system --print-reply --dest=org.freedesktop.NetworkManager /org/freedesktop/NetworkManager"
    " org.freedesktop.DBus.Properties.Get string:org.freedesktop.NetworkManager"
    " string:ActivatingConnection | grep -q ActiveConnection/";
// A lease with everything in it; DHCP on with neither server nor DNS servers from it.
const Facts kFullLease = {"1", "192.0.2.1", kLeaseDns};
const Facts kDhcpWithoutServer = {"1", "", kResolvConfDns};

const std::vector<Client> kClients = {
    // As ifupdown starts it.
    {.name = "dhclient", .programs = {"dhclient"},
     .start = "mkdir -p /var/lib/dhcp && timeout 30 dhclient -4 -pf /run/dhclient.c0.pid "
              "-lf /var/lib/dhcp/dhclient.c0.leases c0",
     .leased = "test -s /var/lib/dhcp/dhclient.c0.leases",
     .startUnanswered = "mkdir -p /var/lib/dhcp && timeout 30 dhclient -4 -nw -pf /run/dhclient.c0.pid "
                        "-lf /var/lib/dhcp/dhclient.c0.leases c0",
     .running = "test -s /run/dhclient.c0.pid",
     .stop = "dhclient -x -pf /run/dhclient.c0.pid",
     .leaseAsRoot = kFullLease, .leaseAsUser = kFullLease,
     .unansweredAsRoot = kDhcpWithoutServer, .unansweredAsUser = kDhcpWithoutServer},
    // Its lease file is root's alone: a normal user sees that it runs and
    // the DNS servers of its resolv.conf hook, but not the server. (Without
    // its ARP probe of the offered address, which takes five seconds and
    // changes nothing it writes.)
    {.name = "dhcpcd", .programs = {"dhcpcd"},
     .start = "timeout 30 dhcpcd -4 --noarp c0",
     .leased = "test -s /var/lib/dhcpcd/c0.lease",
     .startUnanswered = "timeout 30 dhcpcd -4 --noarp -b c0",
     .running = "test -s /run/dhcpcd/c0-4.pid",
     .stop = "dhcpcd -4 -x c0",
     .leaseAsRoot = kFullLease, .leaseAsUser = {"1", "", kLeaseDns},
     .unansweredAsRoot = kDhcpWithoutServer, .unansweredAsUser = kDhcpWithoutServer},
    // In manager mode (all links, one pid file, run/dhcpcd/pid), without
    // udev, which the machine does not run: while it runs, every link its
    // configuration lets it serve runs DHCP, lease or not; a normal user
    // sees the lease's DNS servers in its hook state, but not the server.
    {.name = "dhcpcd_manager", .programs = {"dhcpcd"},
     .start = "timeout 30 dhcpcd -4 --noarp -w --nodev",
     .leased = "test -s /var/lib/dhcpcd/c0.lease",
     .startUnanswered = "timeout 30 dhcpcd -4 --noarp -b --nodev",
     .running = "test -s /run/dhcpcd/pid",
     .stop = "dhcpcd -x",
     .leaseAsRoot = kFullLease, .leaseAsUser = {"1", "", kLeaseDns},
     .unansweredAsRoot = kDhcpWithoutServer, .unansweredAsUser = kDhcpWithoutServer},
    // As Debian 13's dhcpcd.service starts it (dhcpcd -q -b: manager mode,
    // in the background at once, IPv4 and IPv6).
    {.name = "dhcpcd_service", .programs = {"dhcpcd"},
     .start = "dhcpcd -q -b --noarp --nodev",
     .leased = "test -s /var/lib/dhcpcd/c0.lease",
     .running = "test -s /run/dhcpcd/pid",
     .stop = "dhcpcd -x", .kill = "kill -9 $(pidof dhcpcd)",
     .leaseAsRoot = kFullLease, .leaseAsUser = {"1", "", kLeaseDns},
     .unansweredAsRoot = kDhcpWithoutServer, .unansweredAsUser = kDhcpWithoutServer},
    // With a bus: its link state counts only while it owns its bus name.
    // Run as root, it drops to its own user, systemd-network.
    {.name = "networkd", .programs = {"/lib/systemd/systemd-networkd"}, .bus = true,
     .start = "mkdir -p /run/systemd/network && printf '[Match]\\nName=c0\\n\\n[Network]\\nDHCP=ipv4\\n' "
              "> /run/systemd/network/50-c0.network && (timeout 120 /lib/systemd/systemd-networkd > $LOG 2>&1 &)",
     .leased = "test -s /run/systemd/netif/leases/" + kIndex,
     .running = "grep -qs NETWORK_FILE= /run/systemd/netif/links/" + kIndex,
     .stop = "kill $(pidof systemd-networkd)", .kill = "kill -9 $(pidof systemd-networkd)",
     .leaseAsRoot = kFullLease, .leaseAsUser = kFullLease,
     .unansweredAsRoot = kDhcpWithoutServer, .unansweredAsUser = kDhcpWithoutServer},
    {.name = "NetworkManager", .package = "network-manager", .bus = true,
     .start = NetworkManagerStart(kUnpacked + "NetworkManager"),
     .leased = kNetworkManagerLeased + " && ls /var/lib/NetworkManager/*-c0.lease",
     .running = kNetworkManagerActivating,
     .stop = "kill $(pidof NetworkManager)", .kill = "kill -9 $(pidof NetworkManager)",
     .leaseAsRoot = kFullLease, .leaseAsUser = kFullLease,
     .unansweredAsRoot = kDhcpWithoutServer, .unansweredAsUser = kDhcpWithoutServer},
    // Debian 13's NetworkManager 1.52, run from a Debian 13 root that sees
    // the machine's /run, /var/lib, /proc, /sys and /dev.
    {.name = "NetworkManager_debian13", .debian13 = true, .bus = true,
     .start = kDebian13Root + NetworkManagerStart("timeout 120 chroot \"$CLIENT\" /usr/sbin/NetworkManager"),
     .leased = kNetworkManagerLeased + " && ls /var/lib/NetworkManager/*-c0.lease",
     .running = kNetworkManagerActivating,
     .stop = "kill $(pidof NetworkManager)", .kill = "kill -9 $(pidof NetworkManager)",
     .leaseAsRoot = kFullLease, .leaseAsUser = kFullLease,
     .unansweredAsRoot = kDhcpWithoutServer, .unansweredAsUser = kDhcpWithoutServer},
    // Debian 13's dhcpcd 10 as its dhcpcd.service starts it (-q -b: manager
    // mode, in the background at once), on a Debian 13 machine: the report
    // runs in the root too, whose users (dhcpcd's own, as which its
    // privilege separation runs it) are that system's.
    {.name = "dhcpcd_debian13", .debian13 = true, .reportInRoot = true,
     .start = kDebian13Root + "chroot \"$CLIENT\" dhcpcd -q -b --noarp --nodev",
     .leased = "test -s /var/lib/dhcpcd/c0.lease",
     .running = "test -s /run/dhcpcd/pid",
     .stop = "chroot \"$CLIENT\" dhcpcd -x", .kill = "kill -9 $(pidof dhcpcd)",
     .leaseAsRoot = kFullLease, .leaseAsUser = {"1", "", kLeaseDns},
     .unansweredAsRoot = kDhcpWithoutServer, .unansweredAsUser = kDhcpWithoutServer},
    // With its resolv.conf where Debian's package puts it. It keeps no
    // server; its settings (root's alone, and written for a new service once
    // it holds a lease) keep no DNS servers of a lease, but its bus, which
    // any user may ask, has them and says that it asks for a lease.
    {.name = "ConnMan", .package = "connman", .bus = true,
     .start = "mkdir -p /run/connman /var/lib/connman && ln -sf /run/connman/resolv.conf /etc/resolv.conf"
              " && (" + kUnpacked + "connmand -n -i c0 > $LOG 2>&1 &)",
     .leased = "grep -qs IPv4.DHCP.LastAddress /var/lib/connman/*/settings && test -s /run/connman/resolv.conf",
     .running = "dbus-send --system --print-reply --dest=net.connman / net.connman.Manager.GetServices"
                " | grep -q '\"configuration\"'",
     .stop = "kill $(pidof connmand)", .kill = "kill -9 $(pidof connmand)",
     .leaseAsRoot = {"1", "", kLeaseDns}, .leaseAsUser = {"1", "", kLeaseDns},
     .unansweredAsRoot = kDhcpWithoutServer, .unansweredAsUser = kDhcpWithoutServer},
    // As ifupdown starts it, with Debian's default script; it keeps no
    // lease, so nothing tells the server or the lease's DNS servers.
    {.name = "udhcpc", .programs = {"udhcpc"},
     .start = "timeout 30 udhcpc -n -p /run/udhcpc.c0.pid -i c0",
     .leased = "test -s /run/udhcpc.c0.pid",
     .startUnanswered = "(timeout 120 udhcpc -p /run/udhcpc.c0.pid -i c0 > $LOG 2>&1 &)",
     .running = "test -s /run/udhcpc.c0.pid",
     .stop = "kill $(cat /run/udhcpc.c0.pid)",
     .leaseAsRoot = kDhcpWithoutServer, .leaseAsUser = kDhcpWithoutServer,
     .unansweredAsRoot = kDhcpWithoutServer, .unansweredAsUser = kDhcpWithoutServer},
    // Run as a busybox applet without a pid file, as scripts of other
    // systems start it: only the socket it listens on tells the link, while
    // it asks for a lease; once it holds one it holds no socket until it
    // renews, and its script adds the address without a lifetime, so
    // nothing tells that it runs. (Its command line, which told before,
    // any user can fake.)
    {.name = "udhcpc_busybox_applet", .programs = {"busybox"},
     .start = "timeout 30 busybox udhcpc -n -i c0",
     .leased = "pidof busybox",
     // Discovering without the pause it takes between rounds (-A, 20 s),
     // in which it holds no socket either.
     .startUnanswered = "(timeout 120 busybox udhcpc -i c0 -t 1000 > $LOG 2>&1 &)",
     // Once it listens: the kernel shows its packet socket on c0.
     .running = "pidof busybox && ss -0 -n | grep -q ']:c0 '",
     .stop = "kill $(pidof busybox)",
     .leaseAsRoot = {"0", "", kResolvConfDns}, .leaseAsUser = {"0", "", kResolvConfDns},
     .unansweredAsRoot = kDhcpWithoutServer, .unansweredAsUser = kDhcpWithoutServer},
};

// The folder the package is unpacked into (fetched when missing), or an
// empty text and the reason in `why`.
std::string UnpackedPackage(const std::string& package, std::string& why) {
    const CommandResult fetched = testing::Run("timeout 600 " + Quoted(VARNHOLT_FETCH_CLIENTS) + " " + package);
    const Lines lines = SplitLines(fetched.output);
    if (fetched.status != 0 || lines.empty()) {
        why = "cannot unpack " + package + " (tests/system/fetch-clients.sh): " + fetched.output;
        return "";
    }
    return lines.back();
}

// The Debian 13 root with NetworkManager, dhcpcd and D-Bus (made once into
// the cache when missing), or an empty text and the reason in `why`.
std::string Debian13Root(std::string& why) {
    const CommandResult made = testing::Run(
        "timeout 1200 bash -c " +
        Quoted(". " + Quoted(VARNHOLT_DEBIAN_ROOT_SCRIPT) +
               " && debian_root \"$(debian_cache trixie clients)\" trixie"
               " --include=network-manager,dhcpcd-base,dbus"));
    const Lines lines = SplitLines(made.output);
    if (made.status != 0 || lines.empty()) {
        why = "cannot make a Debian 13 root (tests/debian/debian_root.sh): " + made.output;
        return "";
    }
    return lines.back();
}

// A system bus of the machine's own, with the package's bus policies.
::testing::AssertionResult StartBus(const ClientNamespaces& machine, const std::string& packageFolder) {
    std::string text = testing::ReadText(VARNHOLT_SYSTEM_BUS_CONF);
    const std::size_t policies = text.find("@POLICIES@");
    if (policies == std::string::npos) {
        return ::testing::AssertionFailure() << "cannot read " << VARNHOLT_SYSTEM_BUS_CONF;
    }
    text.replace(policies, 10, packageFolder + "/usr/share/dbus-1/system.d");
    const std::string config = machine.Folder() + "/bus.conf";
    if (!testing::WriteText(config, text)) return ::testing::AssertionFailure() << "cannot write " << config;
    const CommandResult started =
        machine.Run("mkdir -p /run/dbus && (dbus-daemon --config-file=" + Quoted(config) +
                    " --nofork --nopidfile --nosyslog > " + Quoted(machine.Folder() + "/dbus.log") + " 2>&1 &)"
                    " && for i in $(seq 50); do test -S /run/dbus/system_bus_socket && exit 0; sleep 0.1; done;"
                    " exit 1");
    if (started.status != 0) {
        return ::testing::AssertionFailure()
               << "the bus did not start: " << testing::ReadText(machine.Folder() + "/dbus.log");
    }
    return ::testing::AssertionSuccess();
}

// The report's text and JSON (read back as text) as `user` (empty: root)
// sees them on the machine; c0's DHCP facts (and its `leased` address, if
// any) from the text. Returns the line that shows them.
// The report's path on the machine where it runs in a root of its own
// (copied there by StartClient).
constexpr char kReportInRoot[] = "/run/varnholt-report-under-test";

std::string ExpectReport(const ClientNamespaces& machine, const std::string& user, const Facts& expected,
                         const std::string& leased, const std::string& root = "") {
    const std::string reader = user.empty() ? "root" : user;
    SCOPED_TRACE("read by " + reader);
    auto read = [&](const std::string& arguments) {
        if (!root.empty()) {
            const std::string as = user.empty() ? "" : " --userspec=" + user + ":nogroup --groups=";
            return machine.Run("env -u DBUS_SYSTEM_BUS_ADDRESS chroot" + as + " " + Quoted(root) + " " + kReportInRoot +
                               arguments);
        }
        return user.empty() ? machine.Run(kReportProgram + arguments) : machine.RunAs(user, kReportProgram + arguments);
    };
    const CommandResult text = read("");
    const CommandResult json = read(" --json");
    EXPECT_EQ(text.status, 0) << text.output;
    EXPECT_EQ(json.status, 0) << json.output;

    const std::string jsonFile = machine.Folder() + "/report-" + reader + ".json";
    EXPECT_TRUE(testing::WriteText(jsonFile, json.output));
    const CommandResult asText = testing::ReportJsonAsText(jsonFile);
    EXPECT_EQ(asText.output, text.output) << "the JSON report says what the text report says";
    const CommandResult valid = testing::ValidateReportJson(jsonFile);
    EXPECT_EQ(valid.status, 0) << valid.output;

    testing::Block c0;
    for (const auto& [name, block] : Blocks(SplitLines(text.output))) {
        if (name == "c0") c0 = block;
    }
    if (c0.empty()) {
        ADD_FAILURE() << "no block for c0:\n" << text.output;
        return "";
    }
    if (!leased.empty()) {
        EXPECT_EQ(c0["IpAddressList"], Lines{leased});
    }
    EXPECT_EQ(c0["DhcpEnabled"], Lines{expected.dhcpEnabled});
    EXPECT_EQ(c0["DhcpServer"], Lines{expected.dhcpServer});
    EXPECT_EQ(c0["DnsServerList"], expected.dns);

    std::string dns;
    for (const std::string& server : c0["DnsServerList"]) dns += (dns.empty() ? "" : ",") + server;
    return reader + ": DhcpEnabled=" + c0["DhcpEnabled"].at(0) + " DhcpServer=" + c0["DhcpServer"].at(0) +
           " DnsServerList=" + dns;
}

class RealDhcpClient : public ::testing::TestWithParam<Client> {
protected:
    void SetUp() override {
        const Client& client = GetParam();
        if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
        Lines programs = client.programs;
        for (const char* common : {"dnsmasq", "ethtool", "nsenter", "unshare", "runuser", "jq", "python3"}) {
            programs.push_back(common);
        }
        if (client.bus) programs.insert(programs.end(), {"dbus-daemon", "dbus-send"});
        for (const std::string& program : programs) {
            if (!HasProgram(program)) GTEST_SKIP() << client.name << " needs " << program << ", which is not installed";
        }
        if (!client.package.empty()) {
            std::string why;
            packageFolder_ = UnpackedPackage(client.package, why);
            if (packageFolder_.empty()) GTEST_SKIP() << why;
        }
        if (client.debian13) {
            std::string why;
            packageFolder_ = Debian13Root(why);
            if (packageFolder_.empty()) GTEST_SKIP() << why;
        }
        if (client.reportInRoot &&
            testing::Run("ldd " + Quoted(ReportUnderTest()) + " | grep -q 'libasan\\|libubsan'").status == 0) {
            GTEST_SKIP() << "the report under test needs sanitizer runtimes, which the Debian 13 root lacks"
                            " (VARNHOLT_REPORT_UNDER_TEST can name a release build's)";
        }
        machine_ = std::make_unique<ClientNamespaces>("varnholt-h2-dhcp", "198.51.100.53,198.51.100.54");
        if (!machine_->NamespacesOk()) {
            GTEST_SKIP() << "cannot create network namespaces: " << machine_->NamespacesWhy();
        }
    }

    // Sets the machine up with a server that answers or none, and starts
    // the client with `start`.
    ::testing::AssertionResult StartClient(bool serve, const std::string& start) {
        if (auto up = machine_->SetUp(serve); !up) return up;
        if (GetParam().bus) {
            if (auto bus = StartBus(*machine_, packageFolder_); !bus) return bus;
        }
        if (GetParam().reportInRoot) {
            const CommandResult copied = machine_->Run("cp " + Quoted(ReportUnderTest()) + " " + kReportInRoot);
            if (copied.status != 0) return ::testing::AssertionFailure() << "cannot copy the report: " << copied.output;
        }
        const CommandResult started =
            machine_->Run("CLIENT=" + Quoted(packageFolder_) + " LOG=" + Quoted(Log()) + "; " + start);
        if (started.status != 0) return ::testing::AssertionFailure() << "the client did not start: " << started.output;
        return ::testing::AssertionSuccess();
    }

    std::string Log() const { return machine_->Folder() + "/client.log"; }

    void StopThenMakeStatic(const std::string& how, const std::string& situation);

    // Puts another resolv.conf in place, mounted read-only over the
    // client's so that the client cannot rewrite it, then reads the report
    // as root and as nobody; prints the facts each saw.
    void ExpectReports(const std::string& situation, const Facts& asRoot, const Facts& asUser) {
        const std::string resolvConf = machine_->Folder() + "/resolv.conf";
        ASSERT_TRUE(testing::WriteText(resolvConf, "nameserver 192.0.2.99\n"));
        const CommandResult replaced = machine_->Run(
            "rm -f /etc/resolv.conf && touch /etc/resolv.conf && mount --bind -o ro " + Quoted(resolvConf) +
            " /etc/resolv.conf");
        ASSERT_EQ(replaced.status, 0) << replaced.output;
        const std::string root = GetParam().reportInRoot ? packageFolder_ : "";
        if (!root.empty()) {
            ASSERT_EQ(machine_->Run("mount --bind -o ro " + Quoted(resolvConf) + " " + Quoted(root + "/etc/resolv.conf"))
                          .status,
                      0);
        }
        for (const auto& [user, expected] : {std::pair<std::string, Facts>{"", asRoot}, {"nobody", asUser}}) {
            const std::string seen = ExpectReport(*machine_, user, expected, machine_->LeasedAddress(), root);
            std::cout << "[ facts    ] " << GetParam().name << ", " << situation << ", read by " << seen << std::endl;
        }
    }

    std::string packageFolder_;
    std::unique_ptr<ClientNamespaces> machine_;
};

TEST_P(RealDhcpClient, ReportShowsItsLeaseToRootAndToAUser) {
    const Client& client = GetParam();
    ASSERT_TRUE(StartClient(true, client.start));
    ASSERT_TRUE(machine_->WaitForLease(client.leased, 30)) << testing::ReadText(Log());
    ExpectReports("leased", client.leaseAsRoot, client.leaseAsUser);
}

// The JSON report's lease times against what dnsmasq granted (its lease
// file's expiry, seconds since 1970): the end within a few seconds of it,
// the start an hour (the lease's time) before it, give or take a minute.
TEST_P(RealDhcpClient, JsonLeaseTimesAreWhatTheServerGranted) {
    const Client& client = GetParam();
    ASSERT_TRUE(StartClient(true, client.start));
    ASSERT_TRUE(machine_->WaitForLease(client.leased, 30)) << testing::ReadText(Log());
    const std::string leased = machine_->LeasedAddress();
    // dnsmasq's lease file: "EXPIRY MAC ADDRESS NAME CLIENT-ID" per lease.
    long granted = 0;
    for (const std::string& line : SplitLines(testing::ReadText(machine_->Folder() + "/dnsmasq.leases"))) {
        std::istringstream words(line);
        long expiry = 0;
        std::string mac, address;
        if (words >> expiry >> mac >> address && address == leased) granted = expiry;
    }
    ASSERT_NE(granted, 0) << testing::ReadText(machine_->Folder() + "/dnsmasq.leases");
    const CommandResult times = machine_->Run(
        kReportProgram + " --json | jq -r '.adapters[] | select(.AdapterName == \"c0\") | "
                         "\"\\(.LeaseObtained) \\(.LeaseExpires)\"'");
    ASSERT_EQ(times.status, 0) << times.output;
    std::istringstream words(times.output);
    std::string obtained, expires;
    words >> obtained >> expires;
    const auto seconds = [](const std::string& rfc3339) {
        const CommandResult epoch = testing::Run("date -u -d " + Quoted(rfc3339) + " +%s");
        return epoch.status == 0 ? std::stol(epoch.output) : 0L;
    };
    std::cout << "[ lease    ] " << client.name << ": obtained " << obtained << ", expires " << expires
              << ", dnsmasq granted until " << granted << " (" << (expires == "null" ? 0 : seconds(expires) - granted)
              << " s apart)" << std::endl;
    // ConnMan and udhcpc keep no lease time and add the address without a
    // lifetime: nothing tells when the lease ends.
    if (client.name == "ConnMan" || client.name.rfind("udhcpc", 0) == 0) {
        EXPECT_EQ(machine_->Run("ip -4 addr show dev c0 | grep -c 'valid_lft forever'").output, "1\n");
        EXPECT_EQ(obtained, "null");
        EXPECT_EQ(expires, "null");
        return;
    }
    ASSERT_NE(expires, "null");
    EXPECT_LE(std::labs(seconds(expires) - granted), 5);
    ASSERT_NE(obtained, "null");
    EXPECT_LE(seconds(obtained), granted - 3600 + 5);
    EXPECT_GE(seconds(obtained), granted - 3600 - 60);
}

// No server answers: where the client's state says it asks for a lease,
// the link is DHCP-enabled, as Windows shows an adapter set to DHCP whose
// server did not answer.
TEST_P(RealDhcpClient, ReportShowsAClientThatGetsNoAnswer) {
    const Client& client = GetParam();
    ASSERT_TRUE(StartClient(false, client.startUnanswered.empty() ? client.start : client.startUnanswered));
    ASSERT_TRUE(machine_->WaitUntil(client.running, 30)) << testing::ReadText(Log());
    ExpectReports("no answer", client.unansweredAsRoot, client.unansweredAsUser);
}

// A shell test: no process runs on the machine but its first, the bus and
// this shell (shell built-ins only, so that the test sees no process of its
// own).
const std::string kOnlyInitAndBusRun =
    "for d in /proc/[0-9]*; do p=${d#/proc/}; [ $p = 1 ] || [ $p = $$ ] && continue;"
    " read -r c < $d/comm 2>/dev/null || continue; [ $c = dbus-daemon ] || exit 1; done";

// The client stopped (`how`) and c0 given a static address instead:
// whatever the client left behind tells nothing about c0 now.
void RealDhcpClient::StopThenMakeStatic(const std::string& how, const std::string& situation) {
    const Client& client = GetParam();
    ASSERT_TRUE(StartClient(true, client.start));
    ASSERT_TRUE(machine_->WaitForLease(client.leased, 30)) << testing::ReadText(Log());
    const std::string leased = machine_->LeasedAddress();
    const CommandResult stopped = machine_->Run("CLIENT=" + Quoted(packageFolder_) + "; " + how);
    ASSERT_EQ(stopped.status, 0) << stopped.output;
    ASSERT_TRUE(machine_->WaitUntil(kOnlyInitAndBusRun, 10)) << machine_->Run("ps -e -o pid=,stat=,comm=").output;
    const CommandResult madeStatic = machine_->Run("ip addr flush dev c0 && ip route flush dev c0"
                                                   " && ip addr add 192.0.2.5/24 dev c0");
    ASSERT_EQ(madeStatic.status, 0) << madeStatic.output;
    ASSERT_EQ(machine_->LeasedAddress(), "192.0.2.5") << "was " << leased;
    const Facts nothing = {"0", "", kResolvConfDns};
    ExpectReports(situation, nothing, nothing);
}

TEST_P(RealDhcpClient, WhatAStoppedClientLeftBehindDoesNotCountForAStaticAddress) {
    StopThenMakeStatic(GetParam().stop, "stopped then static");
}

// The clients that their service manager kills apart from stopping them.
class KilledClient : public RealDhcpClient {};

TEST_P(KilledClient, WhatAKilledClientLeftBehindDoesNotCountForAStaticAddress) {
    StopThenMakeStatic(GetParam().kill, "killed then static");
}

// /proc mounted hidepid=invisible: a normal user sees none of root's
// processes, but the clients that tell any user over the bus tell this one
// too, as they tell root.
class BusClient : public RealDhcpClient {};

TEST_P(BusClient, UnderHidepidAUserSeesWhatTheBusTells) {
    const Client& client = GetParam();
    ASSERT_TRUE(StartClient(false, client.startUnanswered.empty() ? client.start : client.startUnanswered));
    ASSERT_TRUE(machine_->WaitUntil(client.running, 30)) << testing::ReadText(Log());
    const CommandResult hidden = machine_->Run("mount -o remount,hidepid=invisible /proc");
    ASSERT_EQ(hidden.status, 0) << hidden.output;
    ASSERT_NE(machine_->RunAs("nobody", "ls /proc/1/comm").status, 0) << "hidepid hides root's processes";
    ExpectReports("no answer, /proc hidepid=invisible", client.unansweredAsRoot, client.unansweredAsUser);
}

// The report as root, its clock stepped by `step` (a libfaketime offset
// such as "+1y"; empty: not stepped) for the report's process alone. The
// files keep the times they were written at, as they do when the system's
// clock steps (libfaketime would move them with the clock). A report built
// with AddressSanitizer accepts libfaketime loaded before its runtime.
CommandResult ReportSteppedBy(const ClientNamespaces& machine, const std::string& step, const std::string& arguments) {
    const std::string faked = step.empty() ? ""
                                           : "NO_FAKE_STAT=1 ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}"
                                             "verify_asan_link_order=0 faketime -f " + Quoted(step) + " ";
    return machine.Run(faked + kReportProgram + arguments);
}

// c0's block of a text report, and the line that shows its DHCP facts.
testing::Block C0Block(const std::string& report) {
    for (const auto& [name, block] : Blocks(SplitLines(report))) {
        if (name == "c0") return block;
    }
    return {};
}
std::string DhcpFactsLine(testing::Block c0) {
    std::string dns;
    for (const std::string& server : c0["DnsServerList"]) dns += (dns.empty() ? "" : ",") + server;
    return "DhcpEnabled=" + (c0["DhcpEnabled"].empty() ? "?" : c0["DhcpEnabled"][0]) +
           " DhcpServer=" + (c0["DhcpServer"].empty() ? "?" : c0["DhcpServer"][0]) + " DnsServerList=" + dns;
}

// `report` without the JSON report's LeaseExpires line: where the kernel
// counts the leased address down, the lease ends at the wall clock's now
// plus the seconds left, so that line moves with the clock by design.
std::string WithoutLeaseEnd(const std::string& report) {
    std::string kept;
    for (const std::string& line : SplitLines(report)) {
        if (line.find("\"LeaseExpires\": ") == std::string::npos) kept += line + "\n";
    }
    return kept;
}

// The wall clock stepped a year forward or back while the client holds its
// lease (as on a board without a battery-backed clock, when NTP answers):
// the kernel still counts the lease's address down, and no line changes.
TEST_P(RealDhcpClient, AClockSteppedAYearChangesNoLine) {
    const Client& client = GetParam();
    if (!HasProgram("faketime")) GTEST_SKIP() << "needs faketime (libfaketime), which is not installed";
    ASSERT_TRUE(StartClient(true, client.start));
    ASSERT_TRUE(machine_->WaitForLease(client.leased, 30)) << testing::ReadText(Log());
    // The JSON shows each IPv6 address's state, which changes on its own
    // while c0's link-local address is still tentative.
    ASSERT_TRUE(machine_->WaitForSettledIpv6(30));
    for (const std::string arguments : {"", " --json"}) {
        const CommandResult now = ReportSteppedBy(*machine_, "", arguments);
        ASSERT_EQ(now.status, 0) << now.output;
        for (const std::string step : {"+1y", "-1y"}) {
            const CommandResult stepped = ReportSteppedBy(*machine_, step, arguments);
            EXPECT_EQ(WithoutLeaseEnd(stepped.output), WithoutLeaseEnd(now.output))
                << "the clock stepped " << step << "; c0: " << machine_->Run("ip -4 addr show dev c0").output;
            if (arguments.empty()) {
                std::cout << "[ facts    ] " << client.name << ", clock " << step << ": "
                          << DhcpFactsLine(C0Block(stepped.output)) << " (not stepped: "
                          << DhcpFactsLine(C0Block(now.output)) << ")" << std::endl;
            }
        }
    }
}

// A client told by its configuration to leave the lease's name servers
// unused, or to use servers of its own: the report shows the servers the
// client hands on for the link, not the lease's that it leaves unused.
struct DnsSetting {
    std::string name;
    Lines programs = {};
    std::string package = {};
    bool bus = false;
    // Starts the client ($CLIENT, $LOG as for the clients above); holds
    // once it has its lease and has handed on its servers.
    std::string start, leased;
    // Prints the servers the client's own state says it hands on, one a
    // line (IPv4 only), or empty where it keeps no such state.
    std::string handedOn = {};
    Lines dnsAsRoot, dnsAsUser;
    std::string serverAsUser = "192.0.2.1";  // where a user may read the lease
};

std::ostream& operator<<(std::ostream& out, const DnsSetting& c) { return out << c.name; }

class ClientDnsSetting : public ::testing::TestWithParam<DnsSetting> {};

TEST_P(ClientDnsSetting, ReportShowsTheServersTheClientUses) {
    const DnsSetting& c = GetParam();
    if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    Lines programs = c.programs;
    programs.insert(programs.end(), {"dnsmasq", "nsenter", "unshare", "runuser", "jq"});
    if (c.bus) programs.insert(programs.end(), {"dbus-daemon", "dbus-send"});
    for (const std::string& program : programs) {
        if (!HasProgram(program)) GTEST_SKIP() << "needs " << program << ", which is not installed";
    }
    std::string packageFolder;
    if (!c.package.empty()) {
        std::string why;
        packageFolder = UnpackedPackage(c.package, why);
        if (packageFolder.empty()) GTEST_SKIP() << why;
    }
    ClientNamespaces machine("varnholt-h2-dns", "198.51.100.53,198.51.100.54");
    if (!machine.NamespacesOk()) GTEST_SKIP() << "cannot create network namespaces: " << machine.NamespacesWhy();
    ASSERT_TRUE(machine.SetUp(true));
    if (c.bus) {
        ASSERT_TRUE(StartBus(machine, packageFolder));
    }
    const std::string log = machine.Folder() + "/client.log";
    const CommandResult started =
        machine.Run("CLIENT=" + Quoted(packageFolder) + " LOG=" + Quoted(log) + "; " + c.start);
    ASSERT_EQ(started.status, 0) << started.output;
    ASSERT_TRUE(machine.WaitForLease(c.leased, 30)) << testing::ReadText(log);
    if (!c.handedOn.empty()) {
        const CommandResult handedOn = machine.Run(c.handedOn);
        EXPECT_EQ(SplitLines(handedOn.output), c.dnsAsRoot == kResolvConfDns ? Lines{} : c.dnsAsRoot)
            << "the client's own account of the link's servers";
    }

    const std::string resolvConf = machine.Folder() + "/resolv.conf";
    ASSERT_TRUE(testing::WriteText(resolvConf, "nameserver 192.0.2.99\n"));
    const CommandResult replaced = machine.Run("rm -f /etc/resolv.conf && touch /etc/resolv.conf && mount --bind -o ro " +
                                               Quoted(resolvConf) + " /etc/resolv.conf");
    ASSERT_EQ(replaced.status, 0) << replaced.output;
    for (const auto& [user, dns] : {std::pair<std::string, Lines>{"", c.dnsAsRoot}, {"nobody", c.dnsAsUser}}) {
        const std::string seen = ExpectReport(machine, user, {"1", user.empty() ? "192.0.2.1" : c.serverAsUser, dns},
                                              machine.LeasedAddress());
        std::cout << "[ facts    ] " << c.name << ", read by " << seen << std::endl;
    }
}

// networkd's .network file for c0 with `more` added, started as above.
std::string NetworkdWith(const std::string& more) {
    return "mkdir -p /run/systemd/network && printf '[Match]\\nName=c0\\n\\n[Network]\\nDHCP=ipv4\\n" + more +
           "' > /run/systemd/network/50-c0.network && (timeout 120 /lib/systemd/systemd-networkd > $LOG 2>&1 &)";
}
// networkd's lease, and its link state once it has handed on the servers.
const std::string kNetworkdDnsLeased = "grep -qs '^DNS=' /run/systemd/netif/leases/" + kIndex +
                                       " && grep -qs '^ADMIN_STATE=configured' /run/systemd/netif/links/" + kIndex;
// What networkd's link state says it hands on to systemd-resolved.
const std::string kNetworkdHandedOn = "sed -n 's/^DNS=//p' /run/systemd/netif/links/" + kIndex +
                                      " | tr ' ' '\\n' | grep -v ':' | grep .";
// dhcpcd with Debian's configuration and `more`; the servers it handed to
// resolv.conf are its hook state's.
std::string DhcpcdWith(const std::string& more) {
    return "printf 'hostname\\nclientid\\npersistent\\noption domain_name_servers, domain_name, domain_search\\n"
           "option classless_static_routes\\noption interface_mtu\\nrequire dhcp_server_identifier\\nslaac private\\n" +
           more + "' > /etc/dhcpcd.conf && timeout 30 dhcpcd -4 --noarp c0";
}
const std::string kDhcpcdHandedOn =
    "sed -n 's/^nameserver //p' /run/dhcpcd/hook-state/resolv.conf/c0.dhcp 2>/dev/null | grep -v ':' | grep .";
// NetworkManager with c0's profile holding `ipv4` in its [ipv4] section.
// The profile is root's alone: a normal user sees the lease's servers.
std::string NetworkManagerWith(const std::string& ipv4) { return NetworkManagerStart(kUnpacked + "NetworkManager", ipv4); }
// The servers NetworkManager wrote into its resolv.conf (of all its links:
// here c0 alone), which it writes only where there is a server.
const std::string kNetworkManagerHandedOn =
    "sed -n 's/^nameserver //p' /run/NetworkManager/resolv.conf 2>/dev/null | grep -v ':' | grep .";

const std::vector<DnsSetting> kDnsSettings = {
    {.name = "networkd_UseDNS_no", .programs = {"/lib/systemd/systemd-networkd"},
     .start = NetworkdWith("\\n[DHCPv4]\\nUseDNS=no\\n"), .leased = kNetworkdDnsLeased, .handedOn = kNetworkdHandedOn,
     .dnsAsRoot = kResolvConfDns, .dnsAsUser = kResolvConfDns},
    {.name = "networkd_UseDNS_no_with_a_static_server", .programs = {"/lib/systemd/systemd-networkd"},
     .start = NetworkdWith("DNS=203.0.113.7\\n\\n[DHCPv4]\\nUseDNS=no\\n"), .leased = kNetworkdDnsLeased,
     .handedOn = kNetworkdHandedOn, .dnsAsRoot = {"203.0.113.7"}, .dnsAsUser = {"203.0.113.7"}},
    {.name = "networkd_a_static_server_and_the_lease", .programs = {"/lib/systemd/systemd-networkd"},
     .start = NetworkdWith("DNS=203.0.113.7\\n"), .leased = kNetworkdDnsLeased, .handedOn = kNetworkdHandedOn,
     .dnsAsRoot = {"203.0.113.7", "198.51.100.53", "198.51.100.54"},
     .dnsAsUser = {"203.0.113.7", "198.51.100.53", "198.51.100.54"}},
    {.name = "dhcpcd_nooption_domain_name_servers", .programs = {"dhcpcd"},
     .start = DhcpcdWith("nooption domain_name_servers\\n"), .leased = "test -s /var/lib/dhcpcd/c0.lease",
     .handedOn = kDhcpcdHandedOn, .dnsAsRoot = kResolvConfDns, .dnsAsUser = kResolvConfDns, .serverAsUser = ""},
    {.name = "NetworkManager_ignore_auto_dns", .package = "network-manager", .bus = true,
     .start = NetworkManagerWith("ignore-auto-dns=true\\n"), .leased = kNetworkManagerLeased,
     .handedOn = kNetworkManagerHandedOn,
     .dnsAsRoot = kResolvConfDns, .dnsAsUser = kLeaseDns},
    {.name = "NetworkManager_a_server_of_its_own", .package = "network-manager", .bus = true,
     .start = NetworkManagerWith("dns=203.0.113.7;\\n"),
     .leased = kNetworkManagerLeased + " && test -s /run/NetworkManager/resolv.conf",
     .handedOn = kNetworkManagerHandedOn,
     .dnsAsRoot = {"203.0.113.7", "198.51.100.53", "198.51.100.54"}, .dnsAsUser = {"198.51.100.53", "198.51.100.54"}},
};

INSTANTIATE_TEST_SUITE_P(Settings, ClientDnsSetting, ::testing::ValuesIn(kDnsSettings),
                         [](const ::testing::TestParamInfo<DnsSetting>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Clients, RealDhcpClient, ::testing::ValuesIn(kClients),
                         [](const ::testing::TestParamInfo<Client>& info) { return info.param.name; });

// The clients of kClients for which `holds` holds.
template <typename Holds>
std::vector<Client> ClientsWhere(Holds holds) {
    std::vector<Client> chosen;
    for (const Client& client : kClients) {
        if (holds(client)) chosen.push_back(client);
    }
    return chosen;
}

INSTANTIATE_TEST_SUITE_P(Clients, KilledClient,
                         ::testing::ValuesIn(ClientsWhere([](const Client& c) { return !c.kill.empty(); })),
                         [](const ::testing::TestParamInfo<Client>& info) { return info.param.name; });
// networkd answers no user's question over the bus about its links.
INSTANTIATE_TEST_SUITE_P(Clients, BusClient,
                         ::testing::ValuesIn(ClientsWhere([](const Client& c) {
                             return c.bus && c.name != "networkd";
                         })),
                         [](const ::testing::TestParamInfo<Client>& info) { return info.param.name; });

const Client& ClientNamed(const std::string& name) {
    for (const Client& client : kClients) {
        if (client.name == name) return client;
    }
    std::abort();
}

// dnsmasq gives leases that never end; dhclient writes them "expire never;".
class InfiniteLease : public RealDhcpClient {
protected:
    void SetUp() override {
        RealDhcpClient::SetUp();
        if (machine_) machine_->SetLeaseTime("infinite");
    }
};

// dhclient's lease that never ends (it runs and holds it), beside an older
// lease of the same address that ends in two days (another database, from
// another server): the one that never ends counts.
// While the client runs, its lease that never ends counts as any other.
TEST_P(InfiniteLease, ReportShowsALeaseThatNeverEnds) {
    const Client& client = GetParam();
    ASSERT_TRUE(StartClient(true, client.start));
    ASSERT_TRUE(machine_->WaitForLease(client.leased, 30)) << testing::ReadText(Log());
    ExpectReports("infinite lease", client.leaseAsRoot, client.leaseAsUser);
}

INSTANTIATE_TEST_SUITE_P(Clients, InfiniteLease,
                         ::testing::Values(ClientNamed("dhclient"), ClientNamed("dhcpcd"), ClientNamed("dhcpcd_manager"),
                                           ClientNamed("networkd")),
                         [](const ::testing::TestParamInfo<Client>& info) { return info.param.name; });

class DhclientInfiniteLease : public InfiniteLease {};

TEST_P(DhclientInfiniteLease, ALeaseThatNeverEndsBeatsAnOlderOneThatEnds) {
    const Client& client = GetParam();
    ASSERT_TRUE(StartClient(true, client.start));
    ASSERT_TRUE(machine_->WaitForLease(client.leased, 30)) << testing::ReadText(Log());
    // dhclient ends an infinite lease 2^32 seconds after it got it, and
    // writes "expire never;" where that time does not fit its time_t (on
    // 32-bit systems): its database as such a dhclient writes it.
    const CommandResult never = machine_->Run(
        "sed -i 's/^  expire .*;$/  expire never;/' /var/lib/dhcp/dhclient.c0.leases"
        " && grep -q 'expire never;' /var/lib/dhcp/dhclient.c0.leases");
    ASSERT_EQ(never.status, 0) << machine_->Run("cat /var/lib/dhcp/dhclient.c0.leases").output;
    const std::string leased = machine_->LeasedAddress();
    const std::string old = machine_->Folder() + "/old.leases";
    ASSERT_TRUE(testing::WriteText(old, "lease {\n  interface \"c0\";\n  fixed-address " + leased +
                                            ";\n  option dhcp-server-identifier 192.0.2.77;\n"
                                            "  option domain-name-servers 192.0.2.78;\n"
                                            "  expire epoch EXPIRES;\n}\n"));
    const CommandResult planted = machine_->Run(
        "sed \"s/EXPIRES/$(($(date +%s) + 172800))/\" " + Quoted(old) +
        " > /var/lib/dhcp/old.leases && touch -d '1 day ago' /var/lib/dhcp/old.leases");
    ASSERT_EQ(planted.status, 0) << planted.output;
    ExpectReports("never-ending lease beside an older one that ends in two days", kFullLease, kFullLease);
}

// dhcpcd's lease of infinite time outlives dhcpcd; the link then holds the
// same address statically: nothing says DHCP.
class DhcpcdInfiniteLease : public InfiniteLease {};

TEST_P(DhcpcdInfiniteLease, AnInfiniteLeaseDoesNotCountOnceDhcpcdStopped) {
    const Client& client = GetParam();
    ASSERT_TRUE(StartClient(true, client.start));
    ASSERT_TRUE(machine_->WaitForLease(client.leased, 30)) << testing::ReadText(Log());
    const std::string leased = machine_->LeasedAddress();
    const CommandResult stopped = machine_->Run(client.stop);
    ASSERT_EQ(stopped.status, 0) << stopped.output;
    ASSERT_TRUE(machine_->WaitUntil(kOnlyInitAndBusRun, 10)) << machine_->Run("ps -e -o pid=,stat=,comm=").output;
    ASSERT_EQ(machine_->Run("test -s /var/lib/dhcpcd/c0.lease").status, 0) << "dhcpcd kept its lease file";
    const CommandResult madeStatic = machine_->Run("ip addr flush dev c0 && ip route flush dev c0"
                                                   " && ip addr add " + leased + "/24 dev c0");
    ASSERT_EQ(madeStatic.status, 0) << madeStatic.output;
    const Facts nothing = {"0", "", kResolvConfDns};
    ExpectReports("infinite lease, stopped, then the same address static", nothing, nothing);
}

INSTANTIATE_TEST_SUITE_P(Clients, DhclientInfiniteLease, ::testing::Values(ClientNamed("dhclient")),
                         [](const ::testing::TestParamInfo<Client>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Clients, DhcpcdInfiniteLease, ::testing::Values(ClientNamed("dhcpcd")),
                         [](const ::testing::TestParamInfo<Client>& info) { return info.param.name; });

// networkd killed, its lease file left behind, the link given the same
// address statically, and the report run two hours later, past the
// lease's LIFETIME= (one hour): the lease's server and name servers no
// longer count.
class NetworkdLease : public RealDhcpClient {};

TEST_P(NetworkdLease, ALeasePastItsLifetimeDoesNotCount) {
    const Client& client = GetParam();
    if (!HasProgram("faketime")) GTEST_SKIP() << "needs faketime (libfaketime), which is not installed";
    ASSERT_TRUE(StartClient(true, client.start));
    ASSERT_TRUE(machine_->WaitForLease(client.leased, 30)) << testing::ReadText(Log());
    const std::string lease = machine_->Run("cat /run/systemd/netif/leases/" + kIndex).output;
    ASSERT_NE(lease.find("LIFETIME="), std::string::npos) << lease;
    const std::string leased = machine_->LeasedAddress();
    const CommandResult killed = machine_->Run("kill -9 $(pidof systemd-networkd)");
    ASSERT_EQ(killed.status, 0) << killed.output;
    ASSERT_TRUE(machine_->WaitUntil(kOnlyInitAndBusRun, 10)) << machine_->Run("ps -e -o pid=,stat=,comm=").output;
    const CommandResult madeStatic = machine_->Run("ip addr flush dev c0 && ip route flush dev c0"
                                                   " && ip addr add " + leased + "/24 dev c0");
    ASSERT_EQ(madeStatic.status, 0) << madeStatic.output;
    const std::string resolvConf = machine_->Folder() + "/resolv.conf";
    ASSERT_TRUE(testing::WriteText(resolvConf, "nameserver 192.0.2.99\n"));
    ASSERT_EQ(machine_->Run("rm -f /etc/resolv.conf && touch /etc/resolv.conf && mount --bind -o ro " +
                            Quoted(resolvConf) + " /etc/resolv.conf").status, 0);
    for (const std::string step : {"", "+2h"}) {
        const CommandResult report = ReportSteppedBy(*machine_, step, "");
        ASSERT_EQ(report.status, 0) << report.output;
        testing::Block c0 = C0Block(report.output);
        const std::size_t lifetime = lease.find("LIFETIME=");
        std::cout << "[ facts    ] networkd killed, its lease (" << lease.substr(lifetime, lease.find('\n', lifetime) - lifetime)
                  << ") left, the same address static, report " << (step.empty() ? "now" : step + " later") << ": "
                  << DhcpFactsLine(c0) << std::endl;
        if (step.empty()) {
            EXPECT_EQ(c0["DhcpServer"], Lines{testing::kDhcpServerAddress}) << "within its lifetime the lease counts";
        } else {
            EXPECT_EQ(c0["DhcpServer"], Lines{""}) << "past its LIFETIME=";
            EXPECT_EQ(c0["DnsServerList"], kResolvConfDns);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clients, NetworkdLease, ::testing::Values(ClientNamed("networkd")),
                         [](const ::testing::TestParamInfo<Client>& info) { return info.param.name; });

// What no client left, but another user or a dead process: each planted on
// a machine whose c0 holds the static address 192.0.2.5, where no DHCP
// client runs. None of it may change c0's lines.
struct Planted {
    std::string name;
    // A shell script run as root on the machine; $FAKE is a folder of
    // programs that any user may run (copies named like the clients).
    std::string plant;
};

std::ostream& operator<<(std::ostream& out, const Planted& planted) { return out << planted.name; }

// ConnMan's settings for c0 as it leaves them: DHCP, the last address (now
// c0's static one) and a name server set by hand.
const std::string kConnmanSettings =
    "mkdir -p /var/lib/connman/ethernet_${MAC}_cable && printf '[ethernet_%s_cable]\\nIPv4.method=dhcp\\n"
    "IPv4.DHCP.LastAddress=192.0.2.5\\nNameservers=198.51.100.77;\\n' $MAC"
    " > /var/lib/connman/ethernet_${MAC}_cable/settings && chmod 600 /var/lib/connman/ethernet_${MAC}_cable/settings";
// A parent that never reaps: its child, a copy of `true` named $1, exits at
// once and stays a zombie; prints the zombie's pid.
const std::string kZombie =
    "zombie() { cp /bin/true $FAKE/$1; python3 -c 'import os, sys, time\n"
    "pid = os.fork()\nif pid == 0:\n    os.execv(sys.argv[1], [sys.argv[1]])\n"
    "print(pid, flush=True)\nos.close(1)\ntime.sleep(300)' $FAKE/$1 2> /dev/null & }; ";
const std::string kAsUser = "runuser -u nobody -- ";
// Waits up to ten seconds until the shell test $1 holds.
const std::string kWaitFor =
    "waitfor() { for i in $(seq 100); do eval \"$1\" && return 0; sleep 0.1; done; return 1; }; ";

const std::vector<Planted> kPlanted = {
    {"a_users_udhcpc_with_i_c0",
     // A copy of python3 named udhcpc: its command line reads as "udhcpc -c ... -i c0".
     "cp /usr/bin/python3 $FAKE/udhcpc && (" + kAsUser +
         "$FAKE/udhcpc -c 'import time; time.sleep(300)' -i c0 > /dev/null 2>&1 &)"
         " && waitfor 'pidof udhcpc'"},
    {"a_users_connmand_and_connmans_settings",
     kConnmanSettings + " && cp /bin/sleep $FAKE/connmand && (" + kAsUser + "$FAKE/connmand 300 > /dev/null 2>&1 &)"
         " && waitfor 'pidof connmand'"},
    {"a_zombie_connmand_and_connmans_settings",
     kZombie + kConnmanSettings + " && zombie connmand > /run/zombie.pid;"
         " waitfor 'test -s /run/zombie.pid && grep -q \") Z\" /proc/$(cat /run/zombie.pid)/stat'"},
    {"a_zombie_dhcpcd_in_a_leftover_pid_file",
     kZombie + "mkdir -p /run/dhcpcd && zombie dhcpcd > /run/dhcpcd/c0-4.pid;"
         " waitfor 'test -s /run/dhcpcd/c0-4.pid && grep -q \") Z\" /proc/$(cat /run/dhcpcd/c0-4.pid)/stat'"},
    {"a_pid_file_whose_pid_is_now_a_users_dhclient",
     "cp /bin/sleep $FAKE/dhclient && (" + kAsUser + "$FAKE/dhclient 300 > /dev/null 2>&1 &)"
         " && waitfor 'pidof dhclient > /run/dhclient.c0.pid'"},
};

class PlantedEvidence : public ::testing::TestWithParam<Planted> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
        for (const char* program : {"dnsmasq", "ethtool", "nsenter", "unshare", "runuser", "jq", "python3"}) {
            if (!HasProgram(program)) GTEST_SKIP() << "needs " << program << ", which is not installed";
        }
        machine_ = std::make_unique<ClientNamespaces>("varnholt-h2-fake", "198.51.100.53,198.51.100.54");
        if (!machine_->NamespacesOk()) GTEST_SKIP() << "cannot create network namespaces: " << machine_->NamespacesWhy();
    }
    std::unique_ptr<ClientNamespaces> machine_;
};

TEST_P(PlantedEvidence, ChangesNoLine) {
    ASSERT_TRUE(machine_->SetUp(true));
    const CommandResult madeStatic = machine_->Run("ip addr add 192.0.2.5/24 dev c0");
    ASSERT_EQ(madeStatic.status, 0) << madeStatic.output;
    const CommandResult planted = machine_->Run(
        kWaitFor + "mkdir -p -m 755 /run/fake && FAKE=/run/fake MAC=$(tr -d : < /sys/class/net/c0/address) && " +
        GetParam().plant);
    ASSERT_EQ(planted.status, 0) << planted.output;

    const std::string resolvConf = machine_->Folder() + "/resolv.conf";
    ASSERT_TRUE(testing::WriteText(resolvConf, "nameserver 192.0.2.99\n"));
    ASSERT_EQ(machine_->Run("rm -f /etc/resolv.conf && touch /etc/resolv.conf && mount --bind -o ro " +
                            Quoted(resolvConf) + " /etc/resolv.conf").status, 0);
    const Facts nothing = {"0", "", kResolvConfDns};
    for (const std::string user : {"", "nobody"}) {
        const std::string seen = ExpectReport(*machine_, user, nothing, "192.0.2.5");
        std::cout << "[ facts    ] " << GetParam().name << ", read by " << seen << std::endl;
    }
}

INSTANTIATE_TEST_SUITE_P(Planted, PlantedEvidence, ::testing::ValuesIn(kPlanted),
                         [](const ::testing::TestParamInfo<Planted>& info) { return info.param.name; });

}  // namespace
}  // namespace varnholt

// Real DHCP clients against dnsmasq, each on a client machine of its own
// (network namespaces, private /run, /var/lib and /etc): what varnholt-report
// and its JSON say about the client's link, read as root and as a normal
// user. After the lease the machine's resolv.conf is replaced, as another
// resolver manager would, so the DNS servers shown come from the client's
// own state where it keeps them. Needs root; a client this machine cannot
// provide is skipped and says why.
#include <gtest/gtest.h>

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "support/client_namespaces.h"
#include "support/commands.h"
#include "support/report_blocks.h"

namespace varnholt {
namespace {

using testing::Blocks;
using testing::ClientNamespaces;
using testing::CommandResult;
using testing::HasProgram;
using testing::Lines;
using testing::Quoted;
using testing::SplitLines;

const std::string kReportProgram = Quoted(VARNHOLT_REPORT_PROGRAM);

// What dnsmasq's leases give, and what the resolv.conf says after them.
const Lines kLeaseDns = {"198.51.100.53", "198.51.100.54"};
const Lines kResolvConfDns = {"192.0.2.99"};

// The report's DHCP facts for c0, as one reader sees them.
struct Facts {
    std::string dhcpServer;
    Lines dns;
};

struct Client {
    std::string name;
    Lines programs;       // needed on this machine
    std::string package;  // unpacked into the cache instead of installed, or empty
    bool bus;             // needs a D-Bus system bus of its own
    // Shell commands that start the client on the machine ($CLIENT: the
    // unpacked package's folder, $LOG: a log file), and a shell test that
    // holds once its state is written.
    std::string start, ready;
    Facts asRoot, asUser;
};

std::ostream& operator<<(std::ostream& out, const Client& client) { return out << client.name; }

const std::string kUnpacked = "LD_LIBRARY_PATH=$CLIENT/usr/lib/x86_64-linux-gnu timeout 120 $CLIENT/usr/sbin/";
const std::string kIndex = "$(cat /sys/class/net/c0/ifindex)";

const std::vector<Client> kClients = {
    // As ifupdown starts it.
    {"dhclient", {"dhclient"}, "", false,
     "mkdir -p /var/lib/dhcp && timeout 30 dhclient -4 -pf /run/dhclient.c0.pid "
     "-lf /var/lib/dhcp/dhclient.c0.leases c0",
     "test -s /var/lib/dhcp/dhclient.c0.leases",
     {"192.0.2.1", kLeaseDns}, {"192.0.2.1", kLeaseDns}},
    // Its lease file is root's alone.
    {"dhcpcd", {"dhcpcd"}, "", false,
     "timeout 30 dhcpcd -4 c0",
     "test -s /var/lib/dhcpcd/c0.lease",
     {"192.0.2.1", kLeaseDns}, {"", kLeaseDns}},
    {"networkd", {"/lib/systemd/systemd-networkd"}, "", false,
     "mkdir -p /run/systemd/network && printf '[Match]\\nName=c0\\n\\n[Network]\\nDHCP=ipv4\\n' "
     "> /run/systemd/network/50-c0.network && (timeout 120 /lib/systemd/systemd-networkd > $LOG 2>&1 &)",
     "test -s /run/systemd/netif/leases/" + kIndex,
     {"192.0.2.1", kLeaseDns}, {"192.0.2.1", kLeaseDns}},
    {"NetworkManager", {}, "network-manager", true,
     "mkdir -p /run/NetworkManager/system-connections /var/lib/NetworkManager"
     " && printf '[main]\\nplugins=keyfile\\n' > /run/NetworkManager/test.conf"
     " && printf '[connection]\\nid=c0\\ntype=ethernet\\ninterface-name=c0\\n[ipv4]\\nmethod=auto\\n"
     "[ipv6]\\nmethod=ignore\\n' > /run/NetworkManager/system-connections/c0.nmconnection"
     " && chmod 600 /run/NetworkManager/system-connections/c0.nmconnection"
     " && (" + kUnpacked + "NetworkManager --no-daemon --config=/run/NetworkManager/test.conf > $LOG 2>&1 &)",
     "grep -qs dhcp4.ip_address /run/NetworkManager/devices/" + kIndex + " && ls /var/lib/NetworkManager/*-c0.lease",
     {"192.0.2.1", kLeaseDns}, {"192.0.2.1", kLeaseDns}},
    // With its resolv.conf where Debian's package puts it. It keeps no server.
    {"ConnMan", {}, "connman", true,
     "mkdir -p /run/connman /var/lib/connman && ln -sf /run/connman/resolv.conf /etc/resolv.conf"
     " && (" + kUnpacked + "connmand -n -i c0 > $LOG 2>&1 &)",
     "grep -qs IPv4.DHCP.LastAddress /var/lib/connman/*/settings && test -s /run/connman/resolv.conf",
     {"", kLeaseDns}, {"", kLeaseDns}},
    // As ifupdown starts it, with Debian's default script; it keeps no
    // lease, so nothing tells the server or the lease's DNS servers.
    {"udhcpc", {"udhcpc"}, "", false,
     "timeout 30 udhcpc -n -p /run/udhcpc.c0.pid -i c0",
     "test -s /run/udhcpc.c0.pid",
     {"", kResolvConfDns}, {"", kResolvConfDns}},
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

// A system bus of the machine's own, with the package's bus policies.
::testing::AssertionResult StartBus(const ClientNamespaces& machine, const std::string& packageFolder) {
    const std::string config = machine.Folder() + "/bus.conf";
    const bool written = testing::WriteText(config,
                 "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig>\n"
                 "  <type>system</type>\n"
                 "  <listen>unix:path=/run/dbus/system_bus_socket</listen>\n"
                 "  <auth>EXTERNAL</auth>\n"
                 "  <policy context=\"default\">\n"
                 "    <allow user=\"*\"/>\n"
                 "    <deny own=\"*\"/>\n"
                 "    <deny send_type=\"method_call\"/>\n"
                 "    <allow send_type=\"signal\"/>\n"
                 "    <allow send_requested_reply=\"true\" send_type=\"method_return\"/>\n"
                 "    <allow send_requested_reply=\"true\" send_type=\"error\"/>\n"
                 "    <allow receive_type=\"method_call\"/>\n"
                 "    <allow receive_type=\"method_return\"/>\n"
                 "    <allow receive_type=\"error\"/>\n"
                 "    <allow receive_type=\"signal\"/>\n"
                 "    <allow send_destination=\"org.freedesktop.DBus\" send_interface=\"org.freedesktop.DBus\"/>\n"
                 "    <allow send_destination=\"org.freedesktop.DBus\""
                 " send_interface=\"org.freedesktop.DBus.Introspectable\"/>\n"
                 "  </policy>\n"
                 "  <includedir>" + packageFolder + "/usr/share/dbus-1/system.d</includedir>\n"
                 "</busconfig>\n");
    if (!written) return ::testing::AssertionFailure() << "cannot write " << config;
    const CommandResult started =
        machine.Run("mkdir -p /run/dbus && (timeout 120 dbus-daemon --config-file=" + Quoted(config) +
                    " --nofork --nopidfile --nosyslog > " + Quoted(machine.Folder() + "/dbus.log") + " 2>&1 &)"
                    " && for i in $(seq 50); do test -S /run/dbus/system_bus_socket && exit 0; sleep 0.1; done; exit 1");
    if (started.status != 0) {
        return ::testing::AssertionFailure() << "the bus did not start: " << testing::ReadText(machine.Folder() + "/dbus.log");
    }
    return ::testing::AssertionSuccess();
}

class RealDhcpClient : public ::testing::TestWithParam<Client> {};

// The report's text and JSON (read back as text) as `user` (empty: root)
// sees them on the machine, and c0's facts from the text.
void ExpectReport(const ClientNamespaces& machine, const std::string& client, const std::string& user,
                  const Facts& expected) {
    const std::string reader = user.empty() ? "root" : user;
    SCOPED_TRACE("read by " + reader);
    auto read = [&](const std::string& arguments) {
        return user.empty() ? machine.Run(kReportProgram + arguments) : machine.RunAs(user, kReportProgram + arguments);
    };
    const CommandResult text = read("");
    ASSERT_EQ(text.status, 0) << text.output;
    const CommandResult json = read(" --json");
    ASSERT_EQ(json.status, 0) << json.output;

    const std::string jsonFile = machine.Folder() + "/report-" + reader + ".json";
    ASSERT_TRUE(testing::WriteText(jsonFile, json.output));
    const CommandResult asText = testing::Run("jq -r -f " + Quoted(VARNHOLT_JSON_AS_TEXT) + " " + Quoted(jsonFile));
    EXPECT_EQ(asText.output, text.output) << "the JSON report says what the text report says";

    testing::Block c0;
    for (const auto& [name, block] : Blocks(SplitLines(text.output))) {
        if (name == "c0") c0 = block;
    }
    ASSERT_FALSE(c0.empty()) << text.output;
    const std::string leased = machine.LeasedAddress();
    EXPECT_EQ(c0["IpAddressList"], Lines{leased});
    EXPECT_EQ(c0["DhcpEnabled"], Lines{"1"});
    EXPECT_EQ(c0["DhcpServer"], Lines{expected.dhcpServer});
    EXPECT_EQ(c0["DnsServerList"], expected.dns);

    std::string dns;
    for (const std::string& server : c0["DnsServerList"]) dns += (dns.empty() ? "" : ",") + server;
    std::cout << "[ facts    ] " << client << " read by " << reader << ": DhcpEnabled=" << c0["DhcpEnabled"].at(0)
              << " DhcpServer=" << c0["DhcpServer"].at(0) << " DnsServerList=" << dns << std::endl;
}

TEST_P(RealDhcpClient, ReportShowsItsLeaseToRootAndToAUser) {
    const Client& client = GetParam();
    if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    Lines programs = client.programs;
    for (const char* common : {"dnsmasq", "ethtool", "nsenter", "unshare", "runuser", "jq"}) programs.push_back(common);
    if (client.bus) programs.push_back("dbus-daemon");
    for (const std::string& program : programs) {
        if (!HasProgram(program)) GTEST_SKIP() << client.name << " needs " << program << ", which is not installed";
    }
    std::string packageFolder, why;
    if (!client.package.empty()) {
        packageFolder = UnpackedPackage(client.package, why);
        if (packageFolder.empty()) GTEST_SKIP() << why;
    }

    ClientNamespaces machine("varnholt-h2-dhcp", "198.51.100.53,198.51.100.54");
    if (!machine.NamespacesOk()) GTEST_SKIP() << "cannot create network namespaces: " << machine.NamespacesWhy();
    ASSERT_TRUE(machine.SetUp());
    if (client.bus) {
        ASSERT_TRUE(StartBus(machine, packageFolder));
    }

    const std::string log = machine.Folder() + "/client.log";
    const CommandResult started =
        machine.Run("CLIENT=" + Quoted(packageFolder) + " LOG=" + Quoted(log) + "; " + client.start);
    ASSERT_EQ(started.status, 0) << started.output;
    ASSERT_TRUE(machine.WaitForLease(client.ready, 30)) << started.output << testing::ReadText(log);

    const CommandResult replaced = machine.Run("rm -f /etc/resolv.conf && echo 'nameserver 192.0.2.99' > /etc/resolv.conf");
    ASSERT_EQ(replaced.status, 0) << replaced.output;
    ExpectReport(machine, client.name, "", client.asRoot);
    ExpectReport(machine, client.name, "nobody", client.asUser);
}

INSTANTIATE_TEST_SUITE_P(Clients, RealDhcpClient, ::testing::ValuesIn(kClients),
                         [](const ::testing::TestParamInfo<Client>& info) { return info.param.name; });

}  // namespace
}  // namespace varnholt

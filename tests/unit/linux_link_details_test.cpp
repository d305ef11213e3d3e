// What LinuxAdapterSource::GetLinkDetails gives on a kernel state and IPv6
// state that the test makes up, with files below a fixture root: the links'
// MTU and state, their IPv6 addresses and gateways as the rules of the IPv4
// lists have them, the servers and DNS suffix that the files tell, the
// speed, and a failure of the IPv6 read.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <net/if_arp.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "report/adapter_addresses.h"
#include "report/adapter_json.h"
#include "report/query_buffer.h"
#include "report/string_line_list.h"
#include "report/adapter_report.h"
#include "json_documents.h"
#include "linux_test_fixtures.h"
#include "report/value_text.h"
#include "sources/linux/source.h"
#include "testing/string_sink.h"
#include "testing/temp_root.h"

namespace varnholt {
namespace {

using testing::StringSink;

// Seconds since 1970 by the clock the source reads.
std::int64_t SecondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The report's names of a link's operational status and an address's state.
std::string StatusName(OperStatus status) { return std::string(OperStatusText(static_cast<std::uint64_t>(status))); }
std::string StateName(AddressState state) { return std::string(DadStateText(static_cast<std::int32_t>(state))); }

KernelLink Link(std::uint32_t index, std::string_view name) {
    KernelLink link;
    link.index = index;
    link.SetName(name);
    link.arpType = ARPHRD_ETHER;
    link.addressLength = 6;
    return link;
}

std::array<std::uint8_t, 16> Ip6(const char* text) {
    std::array<std::uint8_t, 16> address{};
    inet_pton(AF_INET6, text, address.data());
    return address;
}

KernelAddress6 Address6(std::uint32_t index, const char* address, std::uint8_t scope = RT_SCOPE_UNIVERSE,
                        std::uint32_t flags = IFA_F_PERMANENT) {
    KernelAddress6 entry;
    entry.index = index;
    entry.address = Ip6(address);
    entry.prefixLength = 64;
    entry.scope = scope;
    entry.flags = flags;
    return entry;
}

struct Fixture {
    TempRoot root;
    KernelState state;
    KernelIpv6State ipv6;
    bool failIpv6 = false;
    // The IPv6 read may run on a thread of its own.
    std::atomic<int> ipv6Reads = 0;
    // Run first by the reads, where set: the IPv4 one, then the IPv6 one
    // (given the number of that read, from 1).
    std::function<void()> duringIpv4Read;
    std::function<void(int)> duringIpv6Read;
    LinuxAdapterSource source{root.Path(),
                              [this](KernelState& out, std::string&) {
                                  if (duringIpv4Read) duringIpv4Read();
                                  out = state;
                                  return true;
                              },
                              [this](KernelIpv6State& out, std::string& failure) {
                                  const int read = ++ipv6Reads;
                                  if (duringIpv6Read) duringIpv6Read(read);
                                  if (failIpv6) {
                                      failure = "cannot read the IPv6 addresses from the kernel (netlink): "
                                                "Permission denied";
                                      return false;
                                  }
                                  out = ipv6;
                                  return true;
                              }};

    std::vector<LinkDetails> Details() {
        std::vector<LinkDetails> details;
        EXPECT_EQ(source.GetLinkDetails(details), kResultSuccess) << source.ErrorText(kResultGenFailure);
        return details;
    }
};

TEST(LinuxLinkDetails, StatesOfLinksAndAddresses) {
    Fixture f;
    f.state.links = {Link(2, "eth0"), Link(3, "wlan0"), Link(4, "odd0")};
    // Link 4 has no state of its own (a kernel that sends neither
    // attribute): MTU 0, state unknown.
    f.state.linkStates = {{2, 1500, IF_OPER_UP}, {3, 2304, IF_OPER_DORMANT}};
    f.ipv6.addresses = {
        Address6(2, "2001:db8::1"),
        Address6(2, "fe80::1", RT_SCOPE_LINK),
        Address6(2, "2001:db8::d", RT_SCOPE_UNIVERSE, IFA_F_DEPRECATED),
        Address6(2, "2001:db8::7", RT_SCOPE_UNIVERSE, IFA_F_TENTATIVE),
        Address6(2, "2001:db8::8", RT_SCOPE_UNIVERSE, IFA_F_TENTATIVE | IFA_F_DEPRECATED),
        Address6(2, "2001:db8::9", RT_SCOPE_UNIVERSE, IFA_F_TENTATIVE | IFA_F_DADFAILED),
        Address6(3, "fec0::1", RT_SCOPE_SITE),
        Address6(3, "fec0::2", 210),  // a scope number between the named ones
        Address6(4, "::1", RT_SCOPE_HOST),
        Address6(9, "2001:db8:9::1"),  // a link the snapshot does not have
    };
    f.ipv6.addresses[0].preferredLifetime = 1800;
    f.ipv6.addresses[0].validLifetime = 3600;
    const std::vector<LinkDetails> details = f.Details();
    ASSERT_EQ(details.size(), 3u);

    Texts links, addresses;
    for (const LinkDetails& link : details) {
        links.push_back(std::to_string(link.index) + " " + std::to_string(link.mtu) + " " +
                        StatusName(link.operStatus));
        for (const LinkIpv6Address& a : link.ipv6Addresses) {
            addresses.push_back(std::to_string(link.index) + " " + Ipv6Text(a.address) + "/" +
                                std::to_string(a.prefixLength) + " " + StateName(a.state) + " " +
                                std::to_string(a.preferredLifetime) + " " + std::to_string(a.validLifetime));
        }
    }
    EXPECT_EQ(links, (Texts{"2 1500 up", "3 2304 dormant", "4 0 unknown"}));
    const std::string forever = " 4294967295 4294967295";
    EXPECT_EQ(addresses, (Texts{"2 2001:db8::1/64 preferred 1800 3600",
                                "2 fe80::1/64 preferred" + forever,
                                "2 2001:db8::d/64 deprecated" + forever,
                                "2 2001:db8::7/64 tentative" + forever,
                                "2 2001:db8::8/64 tentative" + forever,
                                "2 2001:db8::9/64 duplicate" + forever,
                                "3 fec0::1/64 preferred" + forever,
                                "3 fec0::2/64 preferred" + forever,
                                "4 ::1/64 preferred" + forever}));

    // The JSON report shows each address with the scope of its prefix and
    // its state.
    StringSink json;
    WriteAdapterJson(f.source, json);
    testing::KeepForSchemaCheck(json.text);
    const struct {
        const char* address;
        const char* scope;
        const char* state;
    } shown[] = {{"2001:db8::1", "global", "preferred"}, {"fe80::1", "link", "preferred"},
                 {"2001:db8::d", "global", "deprecated"}, {"2001:db8::7", "global", "tentative"},
                 {"2001:db8::8", "global", "tentative"},  {"2001:db8::9", "global", "duplicate"},
                 {"fec0::1", "site", "preferred"},        {"fec0::2", "site", "preferred"},
                 {"::1", "host", "preferred"}};
    for (const auto& entry : shown) {
        const std::string object = std::string(R"({"IpAddress": ")") + entry.address +
                                   R"(", "PrefixLength": 64, "Scope": ")" + entry.scope + R"(", "State": ")" +
                                   entry.state + R"("})";
        EXPECT_NE(json.text.find(object), std::string::npos) << object << "\n" << json.text;
    }
}

TEST(LinuxLinkDetails, EveryKernelStateHasItsRfc2863Name) {
    const struct {
        std::uint8_t kernel;
        const char* name;
    } cases[] = {{IF_OPER_UNKNOWN, "unknown"}, {IF_OPER_NOTPRESENT, "notPresent"},
                 {IF_OPER_DOWN, "down"},       {IF_OPER_LOWERLAYERDOWN, "lowerLayerDown"},
                 {IF_OPER_TESTING, "testing"}, {IF_OPER_DORMANT, "dormant"},
                 {IF_OPER_UP, "up"},           {200, "unknown"}};
    Fixture f;
    for (std::uint32_t i = 0; i < std::size(cases); ++i) {
        f.state.links.push_back(Link(i + 1, "l" + std::to_string(i)));
        f.state.linkStates.push_back({i + 1, 1500, cases[i].kernel});
    }
    const std::vector<LinkDetails> details = f.Details();
    ASSERT_EQ(details.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(StatusName(details[i].operStatus), cases[i].name);
}

// As for IPv4: links in index order whatever the dumps' order, each
// address once (an interrupted dump repeats some), gateways lowest metric
// first and each once per link.
TEST(LinuxLinkDetails, RepeatsDroppedAndGatewaysByMetric) {
    Fixture f;
    f.state.links = {Link(3, "eth1"), Link(2, "eth0")};
    f.state.linkStates = {{3, 9000, IF_OPER_UP}, {2, 1500, IF_OPER_DOWN}, {3, 9000, IF_OPER_UP}};
    f.ipv6.addresses = {Address6(3, "2001:db8:3::1"), Address6(2, "2001:db8:2::1"), Address6(3, "2001:db8:3::2"),
                        Address6(3, "2001:db8:3::1")};
    f.ipv6.gateways = {{2, Ip6("fe80::a"), 1024}, {2, Ip6("fe80::b"), 100}, {3, Ip6("fe80::c"), 5},
                       {2, Ip6("fe80::a"), 50},   {0, Ip6("fe80::f"), 1}};
    const std::vector<LinkDetails> details = f.Details();
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(details[0].index, 2u);
    EXPECT_EQ(details[0].mtu, 1500u);
    EXPECT_EQ(details[1].mtu, 9000u);
    ASSERT_EQ(details[1].ipv6Addresses.size(), 2u);
    EXPECT_EQ(Ipv6Text(details[1].ipv6Addresses[0].address), "2001:db8:3::1");
    EXPECT_EQ(Ipv6Text(details[1].ipv6Addresses[1].address), "2001:db8:3::2");
    EXPECT_EQ(details[0].ipv6Gateways, (std::vector<Ipv6Bytes>{Ip6("fe80::a"), Ip6("fe80::b")}));
    EXPECT_EQ(details[1].ipv6Gateways, std::vector<Ipv6Bytes>{Ip6("fe80::c")});
}

// The DNS suffix is the lease's domain where the lease that counts has
// one, else the link's first search domain in resolved; the IPv6 servers
// are those resolved holds for the link (even none), else resolv.conf's.
TEST(LinuxLinkDetails, ServersSuffixAndSpeedFromTheFiles) {
    Fixture f;
    f.state.links = {Link(2, "eth0"), Link(3, "eth1"), Link(4, "eth2")};
    f.state.addresses = Addresses({{2, "192.0.2.10"}});
    f.root.Write("run/systemd/netif/leases/2", "ADDRESS=192.0.2.10\nDOMAINNAME=lease.example\n");
    f.root.Write("run/systemd/resolve/netif/2", "SERVERS=2001:db8::2\nDOMAINS=search2.example\n");
    f.root.Write("run/systemd/resolve/netif/3", "SERVERS=192.0.2.3\nDOMAINS=~route.example search3.example\n");
    f.root.Write("etc/resolv.conf", "nameserver 192.0.2.53\nnameserver 2001:db8::53\n");
    f.root.Write("sys/class/net/eth0/speed", "1000\n");
    f.root.Write("sys/class/net/eth1/speed", "-1\n");
    // The kernel refuses to read the speed of a link that is not up: its
    // file is not read.
    f.root.Write("sys/class/net/eth2/speed", "100\n");
    f.state.linkStates = {{2, 1500, IF_OPER_UP, true}, {3, 1500, IF_OPER_UP, true}, {4, 1500, IF_OPER_DOWN, false}};
    const std::vector<LinkDetails> details = f.Details();
    ASSERT_EQ(details.size(), 3u);
    EXPECT_EQ(details[0].dnsSuffix, "lease.example");
    EXPECT_EQ(details[1].dnsSuffix, "search3.example");
    EXPECT_EQ(details[2].dnsSuffix, std::nullopt);
    EXPECT_EQ(details[0].ipv6DnsServers, Texts{"2001:db8::2"});
    EXPECT_EQ(details[1].ipv6DnsServers, Texts{});
    EXPECT_EQ(details[2].ipv6DnsServers, Texts{"2001:db8::53"});
    EXPECT_EQ(details[0].linkSpeed, 1'000'000'000u);
    EXPECT_EQ(details[1].linkSpeed, std::nullopt);
    EXPECT_EQ(details[2].linkSpeed, std::nullopt);
}

// The times of the lease that counts reach the adapter's record (its end:
// now plus the seconds the kernel keeps the leased address), and the JSON
// report shows them; a link without a lease has none.
TEST(LinuxLinkDetails, LeaseTimesOfTheLeaseThatCounts) {
    Fixture f;
    f.state.links = {Link(2, "eth0"), Link(3, "eth1")};
    f.state.addresses = Addresses({{2, "192.0.2.10"}});
    KernelAddress& leased = f.state.addresses[0];
    leased.finiteLifetime = true;
    leased.validSeconds = 3600;
    leased.preferredSeconds = 3600;
    f.root.Write("run/systemd/netif/leases/2", "ADDRESS=192.0.2.10\nLIFETIME=3600\n");
    // The source's clock: std::time reads a coarser one, which may lag it
    // across a second's turn.
    const std::int64_t before = SecondsNow();

    QueryBuffer buffer(64 * 1024);
    std::uint32_t length = buffer.Capacity();
    ASSERT_EQ(f.source.GetAdaptersInfo(buffer.As<IP_ADAPTER_INFO>(), &length), kResultSuccess);
    const IP_ADAPTER_INFO* first = buffer.As<IP_ADAPTER_INFO>();
    const std::int64_t after = SecondsNow();
    ASSERT_NE(first->Next, nullptr);
    EXPECT_EQ(first->DhcpEnabled, 1u);
    EXPECT_GE(static_cast<std::int64_t>(first->LeaseExpires), before + 3600);
    EXPECT_LE(static_cast<std::int64_t>(first->LeaseExpires), after + 3600);
    // Obtained when the lease file was written, which is now.
    EXPECT_GE(static_cast<std::int64_t>(first->LeaseObtained), before - 2);
    EXPECT_LE(static_cast<std::int64_t>(first->LeaseObtained), after);
    EXPECT_EQ(first->Next->LeaseObtained, 0);
    EXPECT_EQ(first->Next->LeaseExpires, 0);

    StringSink json;
    WriteAdapterJson(f.source, json);
    testing::KeepForSchemaCheck(json.text);
    EXPECT_NE(json.text.find("\"LeaseExpires\": \"20"), std::string::npos) << json.text;
    EXPECT_NE(json.text.find("\"LeaseExpires\": null"), std::string::npos) << json.text;
}

// The text report never reads the IPv6 state; the details of the adapters
// it just listed do, once, and a failure to read it says what failed.
TEST(LinuxLinkDetails, OnlyTheDetailsReadIpv6AndAFailureSaysWhy) {
    Fixture f;
    f.state.links = {Link(2, "eth0")};
    StringLineList lines;
    WriteAdapterReport(f.source, lines);
    EXPECT_EQ(f.ipv6Reads, 0);
    EXPECT_EQ(f.Details().size(), 1u);
    EXPECT_EQ(f.ipv6Reads, 1);

    f.failIpv6 = true;
    std::vector<LinkDetails> details(3);
    EXPECT_EQ(f.source.GetLinkDetails(details), kResultGenFailure);
    EXPECT_TRUE(details.empty());
    EXPECT_EQ(f.source.ErrorText(kResultGenFailure),
              "cannot read the IPv6 addresses from the kernel (netlink): Permission denied");
}

std::string SocketText(const SOCKET_ADDRESS& address) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address.lpSockaddr->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address.lpSockaddr);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        return in6->sin6_scope_id != 0 ? std::string(text) + "%" + std::to_string(in6->sin6_scope_id) : text;
    }
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address.lpSockaddr)->sin_addr, text, sizeof text);
    return text;
}

template <typename Entry>
Texts Chain(const Entry* first) {
    Texts texts;
    for (const Entry* entry = first; entry != nullptr; entry = entry->Next) texts.push_back(SocketText(entry->Address));
    return texts;
}

// GetAdaptersAddresses: both families by default, one when asked, each kind
// of entry as the flags say; the retry after "too small" is answered from
// the same read.
TEST(LinuxLinkDetails, AnswersGetAdaptersAddresses) {
    Fixture f;
    f.state.links = {Link(2, "eth0")};
    f.state.linkStates = {{2, 1500, IF_OPER_UP, true}};
    f.state.addresses = Addresses({{2, "192.0.2.10"}});
    KernelGateway gateway;
    gateway.index = 2;
    inet_pton(AF_INET, "192.0.2.1", &gateway.gateway);
    f.state.gateways = {gateway};
    f.ipv6.addresses = {Address6(2, "2001:db8::10"), Address6(2, "fe80::10", RT_SCOPE_LINK, IFA_F_TENTATIVE)};
    f.ipv6.gateways = {{2, Ip6("fe80::1"), 1024}};
    f.root.Write("etc/resolv.conf", "nameserver 192.0.2.99\nnameserver 2001:db8::99\n");
    f.root.Write("sys/class/net/eth0/speed", "1000\n");
    f.root.Write("run/systemd/resolve/netif/2", "SERVERS=192.0.2.53 2001:db8::53\nDOMAINS=corp.example\n");

    const AdapterAddresses all(f.source);
    ASSERT_TRUE(all.Known());
    const IP_ADAPTER_ADDRESSES* record = all.Find(2);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(f.ipv6Reads, 1);  // the first buffer was large enough
    EXPECT_EQ(record->Mtu, 1500u);
    EXPECT_EQ(record->OperStatus, IfOperStatusUp);
    EXPECT_EQ(record->TransmitLinkSpeed, 1'000'000'000u);
    EXPECT_EQ(std::u16string(record->DnsSuffix), u"corp.example");
    EXPECT_EQ(std::string(record->AdapterName), "eth0");
    EXPECT_EQ(Chain(record->FirstUnicastAddress), (Texts{"192.0.2.10", "2001:db8::10", "fe80::10%2"}));
    EXPECT_EQ(record->FirstUnicastAddress->OnLinkPrefixLength, 24u);
    EXPECT_EQ(record->FirstUnicastAddress->Next->Next->DadState, IpDadStateTentative);
    EXPECT_EQ(Chain(record->FirstGatewayAddress), (Texts{"192.0.2.1", "fe80::1%2"}));
    EXPECT_EQ(Chain(record->FirstDnsServerAddress), (Texts{"192.0.2.53", "2001:db8::53"}));

    // One family, no gateways without the flag, no DNS servers when skipped.
    QueryBuffer buffer(64 * 1024);
    std::uint32_t length = buffer.Capacity();
    ASSERT_EQ(f.source.GetAdaptersAddresses(AF_INET6, GAA_FLAG_SKIP_DNS_SERVER, buffer.As<IP_ADAPTER_ADDRESSES>(),
                                            &length),
              kResultSuccess);
    record = buffer.As<IP_ADAPTER_ADDRESSES>();
    EXPECT_EQ(Chain(record->FirstUnicastAddress), (Texts{"2001:db8::10", "fe80::10%2"}));
    EXPECT_EQ(record->FirstGatewayAddress, nullptr);
    EXPECT_EQ(record->FirstDnsServerAddress, nullptr);
    EXPECT_EQ(f.source.GetAdaptersAddresses(AF_INET6 + 1, 0, buffer.As<IP_ADAPTER_ADDRESSES>(), &length),
              kResultInvalidParameter);

    // Too small, then the size asked for: the kernel is read once.
    const int reads = f.ipv6Reads;
    length = 16;
    ASSERT_EQ(f.source.GetAdaptersAddresses(AF_UNSPEC, 0, buffer.As<IP_ADAPTER_ADDRESSES>(), &length),
              kResultBufferOverflow);
    EXPECT_EQ(f.source.GetAdaptersAddresses(AF_UNSPEC, 0, buffer.As<IP_ADAPTER_ADDRESSES>(), &length), kResultSuccess);
    EXPECT_EQ(f.ipv6Reads, reads + 1);

    StringSink json;
    WriteAdapterJson(f.source, json);
    testing::KeepForSchemaCheck(json.text);
    for (const char* key : {R"("Ipv6AddressList": [)", R"({"IpAddress": "fe80::10", "PrefixLength": 64, "Scope": "link", "State": "tentative"})",
                            R"("Ipv6GatewayList": ["fe80::1"])", R"("Ipv6DnsServerList": ["2001:db8::53"])",
                            R"("Mtu": 1500)", R"("OperStatus": "up")", R"("LinkSpeed": 1000000000)",
                            R"("DnsSuffix": "corp.example")"}) {
        EXPECT_NE(json.text.find(key), std::string::npos) << key << "\n" << json.text;
    }
}

// The JSON report of a source whose IPv6 read fails: its further keys are
// unknown, the rest as ever.
TEST(LinuxLinkDetails, AFailedIpv6ReadLeavesTheJsonKeysUnknown) {
    Fixture f;
    f.state.links = {Link(2, "eth0")};
    f.state.linkStates = {{2, 1500, IF_OPER_UP}};
    f.failIpv6 = true;
    StringSink json;
    WriteAdapterJson(f.source, json);
    testing::KeepForSchemaCheck(json.text);
    EXPECT_NE(json.text.find("\"AdapterName\": \"eth0\""), std::string::npos) << json.text;
    EXPECT_NE(json.text.find("\"Ipv6AddressList\": []"), std::string::npos) << json.text;
    EXPECT_NE(json.text.find("\"Mtu\": null"), std::string::npos) << json.text;
}

// The Linux source with every query, but deaf to the hint that the
// addresses query follows: it reads the IPv6 state only when asked.
class WithoutTheHint : public AdapterInfoSource {
public:
    explicit WithoutTheHint(LinuxAdapterSource& source) : source_(source) {}
    std::uint32_t GetAdaptersInfo(IP_ADAPTER_INFO* buffer, std::uint32_t* length) override {
        return source_.GetAdaptersInfo(buffer, length);
    }
    std::uint32_t GetPerAdapterInfo(std::uint32_t index, IP_PER_ADAPTER_INFO* buffer,
                                    std::uint32_t* length) override {
        return source_.GetPerAdapterInfo(index, buffer, length);
    }
    std::uint32_t GetAdaptersAddresses(std::uint32_t family, std::uint32_t flags, IP_ADAPTER_ADDRESSES* buffer,
                                       std::uint32_t* length) override {
        return source_.GetAdaptersAddresses(family, flags, buffer, length);
    }
    std::string ErrorText(std::uint32_t result) override { return source_.ErrorText(result); }

private:
    LinuxAdapterSource& source_;
};

void TwoLinks(Fixture& f) {
    f.state.links = {Link(2, "eth0"), Link(3, "eth1")};
    f.state.linkStates = {{2, 1500, IF_OPER_UP}, {3, 9000, IF_OPER_DOWN}};
    f.ipv6.addresses = {Address6(2, "2001:db8::1"), Address6(3, "fe80::3", RT_SCOPE_LINK)};
    f.ipv6.gateways = {{2, Ip6("fe80::1"), 1024}};
}

// Told that the addresses query follows, the source reads the IPv6 state
// beside the IPv4 state (the IPv4 read here waits until the IPv6 read has
// begun), once for the whole JSON report; the document is the one that a
// read made when asked gives.
TEST(LinuxLinkDetails, TheJsonReportReadsIpv6BesideTheIpv4StateOnce) {
    Fixture f;
    TwoLinks(f);
    std::promise<void> ipv6Begun;
    f.duringIpv6Read = [&](int read) {
        if (read == 1) ipv6Begun.set_value();
    };
    bool beside = false;
    f.duringIpv4Read = [&] {
        // Long enough for any machine; only a read that never begins waits
        // this long.
        beside = ipv6Begun.get_future().wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    };
    StringSink json;
    WriteAdapterJson(f.source, json);
    testing::KeepForSchemaCheck(json.text);
    EXPECT_TRUE(beside);
    EXPECT_EQ(f.ipv6Reads, 1);
    EXPECT_EQ(f.source.SnapshotsTaken(), 1);

    Fixture asked;
    TwoLinks(asked);
    WithoutTheHint deaf(asked.source);
    StringSink plain;
    WriteAdapterJson(deaf, plain);
    EXPECT_EQ(asked.ipv6Reads, 1);
    EXPECT_EQ(json.text, plain.text);
    EXPECT_NE(json.text.find("\"IpAddress\": \"2001:db8::1\""), std::string::npos) << json.text;
}

// A read begun with one snapshot serves only that snapshot: after a new one
// the details come from the read begun with it. What the read gave, failed
// or threw reaches the caller as from a read made when asked.
TEST(LinuxLinkDetails, AReadBegunAheadServesItsOwnSnapshotAndFailsAsItWould) {
    Fixture f;
    f.state.links = {Link(2, "eth0")};
    f.source.ExpectAddressesQuery();
    // Each read gives an address of its own number.
    f.duringIpv6Read = [&](int read) {
        f.ipv6.addresses = {Address6(2, read == 1 ? "2001:db8::1" : "2001:db8::2")};
    };
    QueryBuffer buffer(64 * 1024);
    std::uint32_t length = buffer.Capacity();
    ASSERT_EQ(f.source.GetAdaptersInfo(buffer.As<IP_ADAPTER_INFO>(), &length), kResultSuccess);
    // An index the snapshot does not know takes a new one.
    IP_PER_ADAPTER_INFO perAdapter{};
    std::uint32_t perAdapterLength = sizeof perAdapter;
    f.source.GetPerAdapterInfo(7, &perAdapter, &perAdapterLength);
    EXPECT_EQ(f.source.SnapshotsTaken(), 2);
    std::vector<LinkDetails> details = f.Details();
    ASSERT_EQ(details.size(), 1u);
    ASSERT_EQ(details[0].ipv6Addresses.size(), 1u);
    EXPECT_EQ(Ipv6Text(details[0].ipv6Addresses[0].address), "2001:db8::2");
    EXPECT_EQ(f.ipv6Reads, 2);
    // The next details, with no new snapshot, are read when asked.
    EXPECT_EQ(f.Details().size(), 1u);
    EXPECT_EQ(f.ipv6Reads, 3);

    f.failIpv6 = true;
    length = buffer.Capacity();
    ASSERT_EQ(f.source.GetAdaptersInfo(buffer.As<IP_ADAPTER_INFO>(), &length), kResultSuccess);
    EXPECT_EQ(f.source.GetLinkDetails(details), kResultGenFailure);
    EXPECT_EQ(f.source.ErrorText(kResultGenFailure),
              "cannot read the IPv6 addresses from the kernel (netlink): Permission denied");

    f.failIpv6 = false;
    f.duringIpv6Read = [](int) { throw std::runtime_error("no memory for the IPv6 addresses"); };
    length = buffer.Capacity();
    ASSERT_EQ(f.source.GetAdaptersInfo(buffer.As<IP_ADAPTER_INFO>(), &length), kResultSuccess);
    EXPECT_THROW(
        {
            try {
                f.source.GetLinkDetails(details);
            } catch (const std::runtime_error& thrown) {
                EXPECT_STREQ(thrown.what(), "no memory for the IPv6 addresses");
                throw;
            }
        },
        std::runtime_error);
}

}  // namespace
}  // namespace varnholt

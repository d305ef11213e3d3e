// The JSON report written from fixture adapters.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <arpa/inet.h>
#endif

#include "json_documents.h"
#include "testing/fixture_source.h"
#include "testing/string_sink.h"
#include "report/adapter_json.h"
#include "report/adapter_walk.h"
#include "report/query_buffer.h"
#include "report/value_text.h"
#include "base/exception.h"

namespace varnholt {
namespace {

using testing::StringSink;

// Tests that compare the finished text go through here, and their documents then also reach the
// schema check. The tests that look at the sink itself, at its count of pieces or after an
// exception, call WriteAdapterJson directly, and their output is not kept.
std::string Report(FixtureSource& source) {
    StringSink sink;
    WriteAdapterJson(source, sink);
    // The document is kept before the caller compares it, so one that fails its expectation can
    // still be inspected. KeepForSchemaCheck takes the file name from the running test, so Report
    // has to be called from inside one.
    testing::KeepForSchemaCheck(sink.text);
    return sink.text;
}

// Leaves out the second argument of Ipv6Groups. The two addresses that do pass it, as 7, come out
// without it: the expected document has a plain "fe80::1".
IpAddressBytes V6(const std::array<std::uint16_t, 8>& groups) { return Ipv6Groups(groups); }

// Every value here has its counterpart in kSampleDocument, so the two change together. Other tests
// take a fresh copy and alter the few fields they are about.
FixtureAdapter SampleAdapter() {
    FixtureAdapter adapter;
    AdapterDescription& info = adapter.info;
    info.name = "{4D36E972-E325-11CE-BFC1-08002BE10318}";
    info.description = "Intel(R) PRO/1000 MT Network Connection";
    // Eight bytes with a length of 6: the document has to stop at 5E, and 6F and 70 must not show.
    info.address = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70};
    info.addressLength = 6;
    info.index = 7;
    // All bits set, which the document writes as -1: the type is shown as a signed 32-bit number.
    info.type = 0xFFFFFFFFu;
    // Neither 0 nor 1, and still expected as true in the document.
    info.dhcpEnabled = 2;
    info.ipAddresses = {{"192.168.1.20", "255.255.255.0"}, {"10.0.0.1", "255.0.0.0"}};
    // The second gateway has no mask and is listed all the same; the document gives gateways as
    // plain addresses, unlike IpAddressList with its masks.
    info.gateways = {{"192.168.1.1", "255.255.255.255"}, {"192.168.1.2", ""}};
    info.dhcpServer = {{"192.168.1.1", "255.255.255.255"}, {"192.168.1.9", ""}};
    info.haveWins = 1;
    info.primaryWinsServer = {{"192.168.1.5", ""}};
    // An empty single address becomes null, whereas an empty list becomes [].
    info.secondaryWinsServer = {};
    adapter.perAdapter.autoconfigEnabled = 1;
    adapter.perAdapter.autoconfigActive = 0;
    adapter.perAdapter.dnsServers = {{"192.168.1.53", ""}, {"192.168.1.54", ""}};
    // The two times are 86400 seconds apart, so the document shows the same time of day on 4 and 5
    // January.
    info.leaseObtained = 1799055000;  // 2027-01-04T09:30:00Z
    info.leaseExpires = 1799141400;

    AdapterAddressesDescription addresses;
    // Has to equal info.index, because the record is matched to its adapter by this number. A test
    // that changes one without the other gets an adapter whose facts are unknown.
    addresses.index = 7;
    addresses.name = info.name;
    addresses.mtu = 1500;
    addresses.operStatus = IfOperStatusUp;
    // The two speeds differ on purpose of the check: LinkSpeed in the document is 1000000000, so
    // it is the transmit speed that is reported.
    addresses.transmitLinkSpeed = 1000000000;
    addresses.receiveLinkSpeed = 100000000;
    addresses.dnsSuffix = "corp.example";
    // Every scope and state, in the chain's order; the IPv4 entry and the
    // one in the invalid state are not IPv6 addresses the adapter has.
    addresses.unicastAddresses = {
        {IpAddressBytes::Ipv4(192, 168, 1, 20), 24},
        {V6({0x2001, 0xDB8, 0, 1, 0, 0, 0, 0x20}), 64, IpDadStatePreferred},
        {V6({0x2001, 0xDB8, 0, 0, 1, 0, 0, 1}), 64, IpDadStateDeprecated},
        {V6({0xFEC0, 0, 0, 0, 0, 0, 0, 5}), 48, IpDadStateTentative},
        {Ipv6Groups({0xFE80, 0, 0, 0, 0x21A, 0x2BFF, 0xFE3C, 0x4D5E}, 7), 64, IpDadStatePreferred},
        {V6({0xFE80, 0, 0, 0, 0, 0, 0, 0xDEAD}), 64, IpDadStateDuplicate},
        {V6({0, 0, 0, 0, 0, 0, 0, 1}), 128, IpDadStatePreferred},
        {V6({0x2001, 0xDB8, 0, 0, 0, 0, 0, 0x99}), 64, IpDadStateInvalid},
    };
    // Both lists mix the families. The IPv4 entries must not reach Ipv6GatewayList or
    // Ipv6DnsServerList; the IPv4 gateway and name server in the document come from info and
    // perAdapter.
    addresses.gateways = {IpAddressBytes::Ipv4(192, 168, 1, 1), Ipv6Groups({0xFE80, 0, 0, 0, 0, 0, 0, 1}, 7)};
    addresses.dnsServers = {IpAddressBytes::Ipv4(192, 168, 1, 53), V6({0x2001, 0xDB8, 0, 1, 0, 0, 0, 0x53}),
                            V6({0xFD00, 0, 0, 0, 0, 0, 0, 0x53})};
    // The record is optional: tests call reset() on it to get an adapter that GetAdaptersAddresses
    // says nothing about.
    adapter.addresses = addresses;
    return adapter;
}

// The keys after the text report's, as an adapter without the facts of
// GetAdaptersAddresses and lease times has them.
constexpr char kUnknownFacts[] = R"(
      "Ipv6AddressList": [],
      "Ipv6GatewayList": [],
      "Ipv6DnsServerList": [],
      "Mtu": null,
      "OperStatus": null,
      "LinkSpeed": null,
      "DnsSuffix": null,
      "LeaseObtained": null,
      "LeaseExpires": null
    })";

// The part of `json` from the first `text` on, empty without one.
std::string From(const std::string& json, std::string_view text) {
    // Finds the first match, and callers leave the closing quote off names, so "eth1" would also
    // match "eth10" if that came first. Without a match the empty result makes a following find
    // return npos, where substr(npos) would throw.
    const std::size_t at = json.find(text);
    return at == std::string::npos ? std::string() : json.substr(at);
}

// Every value typed; all masks; the text report's order. Single addresses
// are read from the embedded entry only, as the text report reads them.
constexpr char kSampleDocument[] = R"({
  "schemaVersion": 1,
  "adapters": [
    {
      "AdapterName": "{4D36E972-E325-11CE-BFC1-08002BE10318}",
      "Description": "Intel(R) PRO/1000 MT Network Connection",
      "Address": "00:1A:2B:3C:4D:5E",
      "Index": 7,
      "Type": -1,
      "DhcpEnabled": true,
      "IpAddressList": [
        {"IpAddress": "192.168.1.20", "IpMask": "255.255.255.0"},
        {"IpAddress": "10.0.0.1", "IpMask": "255.0.0.0"}
      ],
      "GatewayList": ["192.168.1.1", "192.168.1.2"],
      "DhcpServer": "192.168.1.1",
      "AutoconfigEnabled": true,
      "AutoconfigActive": false,
      "DnsServerList": ["192.168.1.53", "192.168.1.54"],
      "HaveWins": true,
      "PrimaryWinsServer": "192.168.1.5",
      "SecondaryWinsServer": null,
      "Ipv6AddressList": [
        {"IpAddress": "2001:db8:0:1::20", "PrefixLength": 64, "Scope": "global", "State": "preferred"},
        {"IpAddress": "2001:db8::1:0:0:1", "PrefixLength": 64, "Scope": "global", "State": "deprecated"},
        {"IpAddress": "fec0::5", "PrefixLength": 48, "Scope": "site", "State": "tentative"},
        {"IpAddress": "fe80::21a:2bff:fe3c:4d5e", "PrefixLength": 64, "Scope": "link", "State": "preferred"},
        {"IpAddress": "fe80::dead", "PrefixLength": 64, "Scope": "link", "State": "duplicate"},
        {"IpAddress": "::1", "PrefixLength": 128, "Scope": "host", "State": "preferred"}
      ],
      "Ipv6GatewayList": ["fe80::1"],
      "Ipv6DnsServerList": ["2001:db8:0:1::53", "fd00::53"],
      "Mtu": 1500,
      "OperStatus": "up",
      "LinkSpeed": 1000000000,
      "DnsSuffix": "corp.example",
      "LeaseObtained": "2027-01-04T09:30:00Z",
      "LeaseExpires": "2027-01-05T09:30:00Z"
    }
  ]
}
)";

TEST(AdapterJson, OneAdapterWithEveryValueTyped) {
    FixtureSource source;
    source.adapters = {SampleAdapter()};
    EXPECT_EQ(Report(source), kSampleDocument);
    // Fatal, because the next expectations read element 0.
    ASSERT_EQ(source.addressesQueries.size(), 1u) << "asked once";
    // One query covers both families, which is why IPv4 entries stand in the chain and have to be
    // left out of the IPv6 lists.
    EXPECT_EQ(source.addressesQueries[0].family, static_cast<std::uint32_t>(AF_UNSPEC));
    EXPECT_EQ(source.addressesQueries[0].flags,
              static_cast<std::uint32_t>(GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST));
}

// Whatever goes wrong with GetAdaptersAddresses, the report is written:
// the text report's keys as they are, the others null or [].
TEST(AdapterJson, AFailedAddressesQueryLeavesItsFactsUnknown) {
    // The document to compare with comes from an adapter that has no record, with a query that
    // succeeds. A failed query has to give exactly the same text, so a failure cannot disturb the
    // keys of the text report either.
    FixtureSource reference;
    reference.adapters = {SampleAdapter()};
    reference.adapters[0].addresses.reset();
    // Lease times are part of info and would survive a failed addresses query. With DHCP off they
    // are null, as kUnknownFacts has them.
    reference.adapters[0].info.dhcpEnabled = 0;  // no lease times either
    const std::string withoutFacts = Report(reference);
    // Checks the reference itself first. Otherwise the comparisons below could pass with both
    // documents wrong in the same way.
    ASSERT_NE(withoutFacts.find(std::string("\"SecondaryWinsServer\": null,") + kUnknownFacts), std::string::npos)
        << withoutFacts;

    struct Case {
        const char* what;
        std::deque<ScriptedResult> results;
    };
    // Each answer asks for 4096 bytes more than the one before: 20000, then 24096, then 28192. A
    // buffer grown to the size just asked for is therefore too small again on the next try, until
    // the tries run out.
    std::deque<ScriptedResult> growing;
    for (int i = 0; i < kMaxQueryTries; ++i) growing.push_back({kResultBufferOverflow, 20000u + 4096u * i});
    for (const Case& c : {Case{"not supported", {{kResultNotSupported, 0}}},
                          Case{"a general failure", {{kResultGenFailure, 0}}},
                          Case{"no data", {{kResultNoData, 0}}},
                          Case{"overflow without a larger size", {{kResultBufferOverflow, 100}}},
                          Case{"more than a buffer may hold", {{kResultBufferOverflow, QueryBuffer::kMaxCapacity + 1}}},
                          Case{"larger on every try", growing}}) {
        SCOPED_TRACE(c.what);
        FixtureSource source;
        source.adapters = {SampleAdapter()};
        source.adapters[0].info.dhcpEnabled = 0;
        source.addressesResults = c.results;
        EXPECT_EQ(Report(source), withoutFacts);
        // An upper bound and not an exact count, since a plain error such as "not supported" can
        // end the matter before all tries are used.
        EXPECT_LE(source.addressesQueries.size(), static_cast<std::size_t>(kMaxQueryTries));
    }
}

// The buffer grows to the size asked for, as for the other queries.
TEST(AdapterJson, AddressesBufferGrowsToTheSizeAskedFor) {
    FixtureSource source;
    AddEthernetAdapters(source, 1, 300);
    const std::string json = Report(source);
    // The first query learns the size, the second one fits. With 300 adapters the records outgrow
    // the first buffer.
    EXPECT_EQ(source.addressesQueries.size(), 2u);
    EXPECT_NE(json.find(R"("Ipv6DnsServerList": ["2001:db8::53"],)" "\n      \"Mtu\": 1500"), std::string::npos);
    // The last adapter shows that the chain was read to its end: 300 is 0x12C, hence the address
    // 2001:db8::12c.
    EXPECT_NE(From(json, "\"AdapterName\": \"eth300").find(R"({"IpAddress": "2001:db8::12c", "PrefixLength": 64)"),
              std::string::npos);
}

// Each adapter gets the record of its own interface index, wherever the
// record stands in the chain; an adapter without one has the facts unknown.
TEST(AdapterJson, RecordsAreMatchedByInterfaceIndex) {
    // The adapters are 1, 2 and 3, the records 3, 9 and 1. So order is no help, record 9 belongs
    // to no adapter and adapter 2 has no record. The MTU of 1000 plus the index tells whose record
    // was used: eth1 must show 1001 although its record comes last.
    FixtureSource source;
    AddEthernetAdapters(source, 1, 3);
    std::vector<AdapterAddressesDescription> records;
    for (int n : {3, 9, 1}) {
        AdapterAddressesDescription record = MakeEthernetAdapter(static_cast<std::uint32_t>(n)).addresses.value();
        record.mtu = 1000 + static_cast<std::uint32_t>(n);
        records.push_back(record);
    }
    source.addressRecords = records;
    const std::string json = Report(source);
    EXPECT_NE(From(json, "\"AdapterName\": \"eth1").find("\"Mtu\": 1001"), std::string::npos) << json;
    // This text runs on through eth3, so a match in it alone would not prove that the unknown
    // facts are those of eth2.
    const std::string second = From(json, "\"AdapterName\": \"eth2");
    // Searches the same text once cut off before eth3 and once whole. Equal positions mean that
    // the match lies within eth2's object; a match further on would give npos for the cut text.
    // The next expectation rules out that both are npos.
    EXPECT_EQ(second.substr(0, second.find("\"AdapterName\": \"eth3")).find(kUnknownFacts), second.find(kUnknownFacts))
        << "eth2 has no record";
    EXPECT_NE(second.find(kUnknownFacts), std::string::npos) << json;
    EXPECT_NE(From(json, "\"AdapterName\": \"eth3").find("\"Mtu\": 1003"), std::string::npos);
}

// Each value of the facts that has a name or a null of its own.
TEST(AdapterJson, OperStatusLinkSpeedSuffixAndLeaseValues) {
    struct Case {
        IF_OPER_STATUS status;
        const char* name;
    };
    // The named states run from 1 to 7. The values 0 and 99 lie outside them and must read
    // "unknown" like the state of that name, not fail or print a number.
    for (const Case c : {Case{IfOperStatusUp, "\"up\""}, Case{IfOperStatusDown, "\"down\""},
                         Case{IfOperStatusTesting, "\"testing\""}, Case{IfOperStatusUnknown, "\"unknown\""},
                         Case{IfOperStatusDormant, "\"dormant\""}, Case{IfOperStatusNotPresent, "\"notPresent\""},
                         Case{IfOperStatusLowerLayerDown, "\"lowerLayerDown\""},
                         Case{static_cast<IF_OPER_STATUS>(0), "\"unknown\""},
                         Case{static_cast<IF_OPER_STATUS>(99), "\"unknown\""}}) {
        FixtureSource source;
        source.adapters = {SampleAdapter()};
        source.adapters[0].addresses->operStatus = c.status;
        // The names carry their quotes and the comma follows, so the whole value has to match and
        // not just its beginning.
        EXPECT_NE(Report(source).find(std::string("\"OperStatus\": ") + c.name + ","), std::string::npos) << c.name;
    }

    FixtureSource source;
    source.adapters = {SampleAdapter(), SampleAdapter(), SampleAdapter()};
    for (std::uint32_t i = 0; i < 3; ++i) {
        // The three samples start out with the same index, 7. Giving adapter and record 20, 21 and
        // 22 keeps each record's changes with its own adapter.
        source.adapters[i].info.index = source.adapters[i].addresses->index = 20 + i;
        source.adapters[i].info.name = "a" + std::to_string(i);
    }
    // Unknown speed, no suffix, no DHCP: null, whatever the lease times say.
    source.adapters[0].addresses->transmitLinkSpeed = kUnknownLinkSpeed;
    source.adapters[0].addresses->dnsSuffix = "";
    source.adapters[0].info.dhcpEnabled = 0;
    // The largest speed but unknown, a suffix to escape, DHCP without an obtained time.
    source.adapters[1].addresses->transmitLinkSpeed = kUnknownLinkSpeed - 1;
    // The literal is split before "d" because that letter is a hex digit and would be read as part
    // of \xA8. The suffix holds a quote, a backslash, U+2028 and an escape character, which are
    // all written as escapes, and a valid é, which stays as it is.
    source.adapters[1].addresses->dnsSuffix = "a\"b\\c\xE2\x80\xA8" "d\x1B\xC3\xA9";
    // A missing obtained time makes just that key null; LeaseExpires keeps its value.
    source.adapters[1].info.leaseObtained = 0;
    // Lease times at the edges of what RFC 3339 writes, and past them.
    source.adapters[2].addresses->transmitLinkSpeed = 0;
    source.adapters[2].info.leaseObtained = -62135596800;  // 0001-01-01T00:00:00Z
    // One second after 9999-12-31T23:59:59Z, so it is expected as null, while the obtained time
    // above is the earliest one that can be written.
    source.adapters[2].info.leaseExpires = 253402300800;   // 10000-01-01T00:00:00Z
    const std::string json = Report(source);
    // Returns the end of one adapter's object, from LinkSpeed up to the closing brace. Searching
    // for the first brace works because the lists whose entries have braces stand before
    // LinkSpeed, and no value after it contains one.
    const auto facts = [&](const char* name) {
        const std::string object = From(json, std::string("\"AdapterName\": \"") + name);
        const std::size_t at = object.find("\"LinkSpeed\"");
        return object.substr(at, object.find('}', at) - at);
    };
    EXPECT_EQ(facts("a0"), "\"LinkSpeed\": null,\n      \"DnsSuffix\": null,\n      \"LeaseObtained\": null,\n"
                           "      \"LeaseExpires\": null\n    ");
    // The speed is 2 to the power of 64, less 2. A double cannot hold it exactly, so these digits
    // also show that it is written as an integer.
    EXPECT_EQ(facts("a1"), "\"LinkSpeed\": 18446744073709551614,\n      \"DnsSuffix\": \"a\\\"b\\\\c\\u2028d\\u001b\xC3\xA9\",\n"
                           "      \"LeaseObtained\": null,\n      \"LeaseExpires\": \"2027-01-05T09:30:00Z\"\n    ");
    // A time_t of 32 bits cannot hold these two lease times, so the result is compared just where
    // it has 64.
    if constexpr (sizeof(std::time_t) == 8) {
        EXPECT_EQ(facts("a2"), "\"LinkSpeed\": 0,\n      \"DnsSuffix\": \"corp.example\",\n"
                               "      \"LeaseObtained\": \"0001-01-01T00:00:00Z\",\n      \"LeaseExpires\": null\n    ");
    }
}

// A suffix with a lone surrogate (Windows' wide text need not be valid
// UTF-16) is still a valid JSON string.
TEST(AdapterJson, WideTextBecomesUtf8) {
    // D83D and DE00 form a pair, U+1F600, which is F0 9F 98 80 in UTF-8. DC00 is a low half
    // without a high one, and D800 a high half followed by the terminator; each gives one U+FFFD.
    // The last case also checks that the terminator is not taken for the second half.
    const char16_t pair[] = {u'x', 0xD83D, 0xDE00, 0xDC00, u'y', 0xD800, 0};
    std::string utf8;
    AppendUtf16AsUtf8(utf8, pair);
    EXPECT_EQ(utf8, "x\xF0\x9F\x98\x80\xEF\xBF\xBDy\xEF\xBF\xBD");
}

// The two failures look different in the document. Without the per-adapter answer the keys
// AutoconfigEnabled, AutoconfigActive and DnsServerList are left out altogether, while without an
// addresses record the keys stay, with null or [].
TEST(AdapterJson, EmptyListsAndAFailedPerAdapterQuery) {
    FixtureSource source;
    source.adapters = {SampleAdapter(), SampleAdapter()};
    // A reference into the vector, so no adapter may be added while it is in use.
    FixtureAdapter& second = source.adapters[1];
    second.info.index = 8;
    second.info.type = 6;
    second.info.dhcpEnabled = 0;
    second.info.haveWins = 0;
    second.info.ipAddresses.clear();
    second.info.gateways.clear();
    second.info.dhcpServer.clear();
    second.info.primaryWinsServer.clear();
    second.perAdapterResults = {{kResultNoData, 0}};
    second.addresses.reset();
    const std::string json = Report(source);
    // Objects in the address lists are indented by eight spaces and do not match these four, so
    // the first match is the border between the two adapters. Adding 2 skips the brace and the
    // comma; the rest begins with a line break, as the raw string below does.
    const std::string secondObject = json.substr(json.find("},\n    {") + 2);
    EXPECT_EQ(secondObject, R"(
    {
      "AdapterName": "{4D36E972-E325-11CE-BFC1-08002BE10318}",
      "Description": "Intel(R) PRO/1000 MT Network Connection",
      "Address": "00:1A:2B:3C:4D:5E",
      "Index": 8,
      "Type": 6,
      "DhcpEnabled": false,
      "IpAddressList": [],
      "GatewayList": [],
      "DhcpServer": null,
      "HaveWins": false,
      "PrimaryWinsServer": null,
      "SecondaryWinsServer": null,)" + std::string(kUnknownFacts) + R"(
  ]
}
)");
}

#ifndef _WIN32
// The Linux source hands over names as they are: UTF-8 or any bytes.
TEST(AdapterJson, HostileNamesAreEscapedInTheDocument) {
    FixtureSource source;
    source.adapters = {SampleAdapter()};
    // U+2029 is a paragraph separator. Written raw, it could make the rest of the name look like a
    // line "Index=1" of its own.
    source.adapters[0].info.name = "e\xE2\x80\xA9Index=1";
    // The last byte is é in Latin-1 and not valid UTF-8, so it becomes U+FFFD; the escape
    // character, the quotes and the backslash are escaped.
    source.adapters[0].info.description = "\x1b[2J\"quoted\" \\ caf\xE9";
    const std::string json = Report(source);
    EXPECT_NE(json.find(R"("AdapterName": "e\u2029Index=1",)"), std::string::npos) << json;
    EXPECT_NE(json.find("\"Description\": \"\\u001b[2J\\\"quoted\\\" \\\\ caf\xEF\xBF\xBD\","), std::string::npos)
        << json;
}
#else
// The records hold text in the ANSI code page; the JSON is UTF-8.
TEST(AdapterJson, DescriptionInTheAnsiCodePageBecomesUtf8) {
    // The expected text depends on the code page: in 1252 the bytes 93 and 94 are curly quotes, 80
    // is the euro sign and E9 is é.
    if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 1252";
    FixtureSource source;
    source.adapters = {SampleAdapter()};
    source.adapters[0].info.name = "Verbindung \x93LAN\x94";
    source.adapters[0].info.description = "Carte r\xE9seau \x80 \x1b[2J\"q\" \\";
    const std::string json = Report(source);
    EXPECT_NE(json.find("\"AdapterName\": \"Verbindung \xE2\x80\x9CLAN\xE2\x80\x9D\","), std::string::npos) << json;
    EXPECT_NE(json.find("\"Description\": \"Carte r\xC3\xA9seau \xE2\x82\xAC \\u001b[2J\\\"q\\\" \\\\\","),
              std::string::npos)
        << json;
}
#endif

// Even without adapters the opening and closing are written, so a reader still gets a complete
// document.
TEST(AdapterJson, NoAdapterIsAnEmptyArray) {
    FixtureSource source;
    EXPECT_EQ(Report(source), "{\n  \"schemaVersion\": 1,\n  \"adapters\": []\n}\n");
    EXPECT_TRUE(source.addressesQueries.empty()) << "no adapter, nothing to ask";
}

TEST(AdapterJson, FailedAdapterQueryThrowsBeforeAnythingIsWritten) {
    FixtureSource source;
    source.adapters = {SampleAdapter()};
    source.adapterResults = {{kResultGenFailure, 0}};
    // Declared outside the try block so that its count can be read after the exception.
    StringSink sink;
    try {
        WriteAdapterJson(source, sink);
        // Ends the test at once, so a missing exception is reported as such.
        FAIL() << "no exception";
    } catch (const Exception& failure) {
        EXPECT_NE(failure.Message().find("GetAdaptersInfo failed with error 31"), std::string::npos);
    }
    // The adapters are queried before the opening is written, so a failure leaves no half document
    // behind.
    EXPECT_EQ(sink.pieces, 0);
}

TEST(AdapterJson, ManyAdaptersGrowTheBufferAsTheTextReportDoes) {
    FixtureSource source;
    AddEthernetAdapters(source, 1, 60);
    StringSink sink;
    WriteAdapterJson(source, sink);
    EXPECT_EQ(sink.pieces, 62) << "the opening, one piece per adapter, the closing";
    // One query that finds the buffer too small and one that fits.
    EXPECT_EQ(source.adapterQueries, 2);
    EXPECT_NE(sink.text.find("\"AdapterName\": \"eth60\""), std::string::npos);
}

// The canonical text of RFC 5952, as inet_ntop writes it.
TEST(Ipv6Text, CanonicalForm) {
    struct Case {
        std::array<std::uint16_t, 8> groups;
        const char* text;
    };
    // The dotted ending appears where the first five groups are zero and the sixth is FFFF, or
    // where the first six are zero and the seventh is not. So ::1 and ::ffff stay hexadecimal, and
    // so does the last case, whose fifth group is 1. In 2001:0:0:1::1 the run of three zero groups
    // is shortened and the run of two is written out.
    for (const Case& c : {Case{{0, 0, 0, 0, 0, 0, 0, 0}, "::"},
                          Case{{0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
                          Case{{1, 0, 0, 0, 0, 0, 0, 0}, "1::"},
                          Case{{0x2001, 0xDB8, 0, 0, 0, 0, 2, 1}, "2001:db8::2:1"},
                          Case{{0x2001, 0xDB8, 0, 1, 1, 1, 1, 1}, "2001:db8:0:1:1:1:1:1"},  // one zero group stays
                          Case{{0x2001, 0, 0, 1, 0, 0, 0, 1}, "2001:0:0:1::1"},        // the longest run
                          Case{{0x2001, 0xDB8, 0, 0, 1, 0, 0, 1}, "2001:db8::1:0:0:1"},  // the first of two
                          Case{{0xFE80, 0, 0, 0, 0x0ABC, 0x00DE, 0xF00F, 0x000A}, "fe80::abc:de:f00f:a"},
                          Case{{0, 0, 0, 0, 0, 0xFFFF, 0xC000, 0x0201}, "::ffff:192.0.2.1"},
                          Case{{0, 0, 0, 0, 0, 0, 0xC000, 0x0201}, "::192.0.2.1"},
                          Case{{0, 0, 0, 0, 0, 0, 0, 0xFFFF}, "::ffff"},
                          Case{{0, 0, 0, 0, 0, 0xFFFF, 0, 0}, "::ffff:0.0.0.0"},
                          Case{{0, 0, 0, 0, 1, 0xFFFF, 0xC000, 0x0201}, "::1:ffff:c000:201"}}) {
        const IpAddressBytes address = Ipv6Groups(c.groups);
        std::uint8_t bytes[16];
        std::memcpy(bytes, address.bytes.data(), 16);
        std::string text;
        AppendIpv6Text(text, bytes);
        EXPECT_EQ(text, c.text);
    }
}

#ifndef _WIN32
// Addresses made of random zero and non-zero groups, written as inet_ntop does.
TEST(Ipv6Text, AsInetNtopWritesIt) {
    // The fixed seed gives the same addresses on each run, so a mismatch can be repeated.
    std::mt19937 random(5952);
    for (int i = 0; i < 20000; ++i) {
        std::uint8_t bytes[16];
        for (int g = 0; g < 8; ++g) {
            // A third of the groups are random, about a twelfth are FFFF and the rest zero. Evenly
            // random groups would hardly ever give the runs of zeros and the IPv4 endings where
            // the text form has its special cases.
            const unsigned value = random() % 3 == 0 ? random() & 0xFFFF : (random() % 8 == 0 ? 0xFFFF : 0);
            // High byte first, the network order that inet_ntop expects.
            bytes[2 * g] = static_cast<std::uint8_t>(value >> 8);
            bytes[2 * g + 1] = static_cast<std::uint8_t>(value);
        }
        char expected[INET6_ADDRSTRLEN];
        ASSERT_NE(inet_ntop(AF_INET6, bytes, expected, sizeof expected), nullptr);
        std::string text;
        AppendIpv6Text(text, bytes);
        // Fatal, so that one mistake does not report thousands of addresses.
        ASSERT_EQ(text, expected);
    }
}

// Times as gmtime_r reads them, across the years RFC 3339 writes.
TEST(Rfc3339Time, AsGmtimeReadsIt) {
    std::mt19937_64 random(3339);
    for (int i = 0; i < 20000; ++i) {
        // The modulus is the number of seconds from the start of year 1 to the end of year 9999,
        // 253402300800 + 62135596800. The sum thus stays within the years that can be written. The
        // cast comes before the addition to keep it signed.
        const std::int64_t seconds = -62135596800 + static_cast<std::int64_t>(random() % 315537897600u);
        const std::time_t time = static_cast<std::time_t>(seconds);
        std::tm parts{};
        ASSERT_NE(gmtime_r(&time, &parts), nullptr);
        char expected[64];
        // tm_year counts from 1900 and tm_mon from 0. The padding to four digits matters for early
        // years: year 1 is written 0001.
        std::snprintf(expected, sizeof expected, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900,
                      parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
        std::string text;
        AppendRfc3339Time(text, seconds);
        ASSERT_EQ(text, expected) << seconds;
    }
}
#endif

TEST(Rfc3339Time, EdgesOfTheRange) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    // -1 has to go back to the day before and not round towards zero. The year 2000 has a leap day
    // although it is divisible by 100, and 2147483648 is the first second that a signed 32-bit
    // number cannot hold.
    for (const Case& c : {Case{0, "1970-01-01T00:00:00Z"}, Case{-1, "1969-12-31T23:59:59Z"},
                          Case{951782400, "2000-02-29T00:00:00Z"}, Case{2147483648, "2038-01-19T03:14:08Z"},
                          Case{-62135596800, "0001-01-01T00:00:00Z"}, Case{253402300799, "9999-12-31T23:59:59Z"}}) {
        std::string text;
        AppendRfc3339Time(text, c.seconds);
        EXPECT_EQ(text, c.text);
        EXPECT_TRUE(IsRfc3339Time(c.seconds));
    }
    // Both ends of the range count as writable, as the loop shows; one second beyond either end
    // does not.
    EXPECT_FALSE(IsRfc3339Time(-62135596801));
    EXPECT_FALSE(IsRfc3339Time(253402300800));
}

}  // namespace
}  // namespace varnholt

// The JSON report written from fixture adapters.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "testing/fixture_source.h"
#include "report/adapter_json.h"
#include "base/exception.h"

namespace varnholt {
namespace {

// Compares what WriteAdapterJson makes of fixture adapters with whole documents or with telling
// parts of them. Report runs the writer into a StringSink and returns the joined text. Tests that
// care how the text arrives use the sink directly, since it also counts the writes. SampleAdapter
// is the common starting point, with values chosen to show the rules of conversion; tests change
// copies of it or script failing queries in the FixtureSource.
class StringSink : public TextSink {
public:
    void Write(std::string_view text) override {
        text_.append(text);
        ++pieces_;
    }
    const std::string& Text() const { return text_; }
    int Pieces() const { return pieces_; }

private:
    std::string text_;
    int pieces_ = 0;
};

// The source is not const because a run changes it: it counts its adapter queries. An exception
// from the writer passes through to the test.
std::string Report(FixtureSource& source) {
    StringSink sink;
    WriteAdapterJson(source, sink);
    return sink.Text();
}

FixtureAdapter SampleAdapter() {
    FixtureAdapter adapter;
    AdapterDescription& info = adapter.info;
    info.name = "{4D36E972-E325-11CE-BFC1-08002BE10318}";
    info.description = "Intel(R) PRO/1000 MT Network Connection";
    // Eight bytes with a length of six: the last two, 6F and 70, must not show up in the document.
    info.address = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70};
    info.addressLength = 6;
    info.index = 7;
    // Printed as a signed number, so all bits set becomes -1.
    info.type = 0xFFFFFFFFu;
    // Anything but 0 counts as true, not just 1.
    info.dhcpEnabled = 2;
    info.ipAddresses = {{"192.168.1.20", "255.255.255.0"}, {"10.0.0.1", "255.0.0.0"}};
    info.gateways = {{"192.168.1.1", "255.255.255.255"}, {"192.168.1.2", ""}};
    // The second server is there to be left out, as the document gives a single value for this
    // key.
    info.dhcpServer = {{"192.168.1.1", "255.255.255.255"}, {"192.168.1.9", ""}};
    info.haveWins = 1;
    info.primaryWinsServer = {{"192.168.1.5", ""}};
    // An empty single address becomes null, while an empty list becomes [].
    info.secondaryWinsServer = {};
    adapter.perAdapter.autoconfigEnabled = 1;
    adapter.perAdapter.autoconfigActive = 0;
    adapter.perAdapter.dnsServers = {{"192.168.1.53", ""}, {"192.168.1.54", ""}};
    return adapter;
}

// Every value typed; all masks; the text report's order. Single addresses
// are read from the embedded entry only, as the text report reads them.
constexpr char kSampleDocument[] = R"({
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
      "SecondaryWinsServer": null
    }
  ]
}
)";

TEST(AdapterJson, OneAdapterWithEveryValueTyped) {
    FixtureSource source;
    source.adapters = {SampleAdapter()};
    // Compared whole, so key order, indentation and the final newline are fixed as well.
    EXPECT_EQ(Report(source), kSampleDocument);
}

TEST(AdapterJson, EmptyListsAndAFailedPerAdapterQuery) {
    FixtureSource source;
    // The first adapter stays as it is and shows that the second one's failed query does not spoil
    // its neighbour.
    source.adapters = {SampleAdapter(), SampleAdapter()};
    FixtureAdapter& second = source.adapters[1];
    second.info.index = 8;
    second.info.type = 6;
    second.info.dhcpEnabled = 0;
    second.info.haveWins = 0;
    second.info.ipAddresses.clear();
    second.info.gateways.clear();
    second.info.dhcpServer.clear();
    second.info.primaryWinsServer.clear();
    // The per-adapter query fails for this adapter. AutoconfigEnabled, AutoconfigActive and
    // DnsServerList are then left out of its object, not written as false or empty, although the
    // fixture still holds values for them.
    second.perAdapterResults = {{kResultNoData, 0}};
    const std::string json = Report(source);
    // Four spaces before the brace match only the border between adapters, as address entries are
    // indented by eight. Adding 2 skips "}," so that the rest begins with the newline that also
    // opens the expected text.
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
      "SecondaryWinsServer": null
    }
  ]
}
)");
}

#ifndef _WIN32
// The Linux source hands over names as they are: UTF-8 or any bytes.
TEST(AdapterJson, HostileNamesAreEscapedInTheDocument) {
    FixtureSource source;
    source.adapters = {SampleAdapter()};
    // U+2029 is valid UTF-8, yet it is a line break to some readers, so it is expected as an
    // escape.
    source.adapters[0].info.name = "e\xE2\x80\xA9Index=1";
    // Covers an escape character, quotes, a backslash and a lone 0xE9, which is not valid UTF-8
    // and turns into U+FFFD.
    source.adapters[0].info.description = "\x1b[2J\"quoted\" \\ caf\xE9";
    const std::string json = Report(source);
    EXPECT_NE(json.find(R"("AdapterName": "e\u2029Index=1",)"), std::string::npos) << json;
    EXPECT_NE(json.find("\"Description\": \"\\u001b[2J\\\"quoted\\\" \\\\ caf\xEF\xBF\xBD\","), std::string::npos)
        << json;
}
#else
// The records hold text in the ANSI code page; the JSON is UTF-8.
TEST(AdapterJson, DescriptionInTheAnsiCodePageBecomesUtf8) {
    // The bytes 0x93, 0x94 and 0x80 are curly quotes and the euro sign in code page 1252; under
    // another page the expected text would not hold.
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

TEST(AdapterJson, NoAdapterIsAnEmptyArray) {
    FixtureSource source;
    EXPECT_EQ(Report(source), "{\n  \"adapters\": []\n}\n");
}

TEST(AdapterJson, FailedAdapterQueryThrowsBeforeAnythingIsWritten) {
    FixtureSource source;
    source.adapters = {SampleAdapter()};
    // Scripts the answer to the adapter query, so the adapter set above is never delivered.
    source.adapterResults = {{kResultGenFailure, 0}};
    StringSink sink;
    try {
        WriteAdapterJson(source, sink);
        FAIL() << "no exception";
    } catch (const Exception& failure) {
        // 31 is the number of kResultGenFailure, and it has to reach the user in the message.
        EXPECT_NE(failure.Message().find("GetAdaptersInfo failed with error 31"), std::string::npos);
    }
    // The query must succeed before the opening is written, so a failure leaves the output empty
    // and not half a document.
    EXPECT_EQ(sink.Pieces(), 0);
}

TEST(AdapterJson, ManyAdaptersGrowTheBufferAsTheTextReportDoes) {
    FixtureSource source;
    AddEthernetAdapters(source, 1, 60);
    StringSink sink;
    WriteAdapterJson(source, sink);
    // 1 + 60 + 1 writes.
    EXPECT_EQ(sink.Pieces(), 62) << "the opening, one piece per adapter, the closing";
    // The first query finds the buffer too small and learns the size, the second one fills it.
    EXPECT_EQ(source.adapterQueries, 2);
    EXPECT_NE(sink.Text().find("\"AdapterName\": \"eth60\""), std::string::npos);
}

}  // namespace
}  // namespace varnholt

// The adapter report written from fixture adapters.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "testing/fixture_source.h"
#include "report/adapter_report.h"
#include "report/query_buffer.h"
#include "report/string_line_list.h"
#include "report/value_text.h"
#include "base/safe_text.h"
#include "base/exception.h"

namespace varnholt {
namespace {

using Lines = std::vector<std::string>;

// Runs WriteAdapterReport on fixture adapters and compares the text lines it writes. A test puts
// copies of one sample adapter into a FixtureSource, changes the fields or scripted query results
// it is about, and reads the lines back through Report or a line list of its own. The source also
// records its queries, so tests can check how often and with which buffer sizes it was asked.
// Failures are forced through scripted results or through a line list that throws. VisibleText,
// which escapes control characters, is tested directly as well.
FixtureAdapter SampleAdapter() {
    FixtureAdapter adapter;
    AdapterDescription& info = adapter.info;
    info.name = "{4D36E972-E325-11CE-BFC1-08002BE10318}";
    info.description = "Intel(R) PRO/1000 MT Network Connection";
    // The last two bytes lie beyond the length of 6, so they would show up in a report that
    // printed the whole array.
    info.address = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70};
    info.addressLength = 6;
    info.index = 7;
    info.type = 6;
    info.dhcpEnabled = 1;
    info.ipAddresses = {{"192.168.1.20", "255.255.255.0"}};
    info.gateways = {{"192.168.1.1", "255.255.255.255"}};
    info.dhcpServer = {{"192.168.1.1", "255.255.255.255"}};
    info.haveWins = 1;
    info.primaryWinsServer = {{"192.168.1.5", ""}};
    info.secondaryWinsServer = {{"192.168.1.6", ""}};
    adapter.perAdapter.autoconfigEnabled = 1;
    adapter.perAdapter.autoconfigActive = 0;
    adapter.perAdapter.dnsServers = {{"192.168.1.53", ""}};
    return adapter;
}

// What SampleAdapter must give, line for line. Tests rely on the positions: 6 is the first IP
// address, 9 the DHCP server, 10 to 12 the three lines of the per-adapter query, 13 HaveWins. The
// empty entry at 16 closes the block and counts as its seventeenth line.
const Lines kSampleBlock = {
    "AdapterName={4D36E972-E325-11CE-BFC1-08002BE10318}",
    "Description=Intel(R) PRO/1000 MT Network Connection",
    "Address=00:1A:2B:3C:4D:5E",
    "Index=7",
    "Type=6",
    "DhcpEnabled=1",
    "IpAddressList=192.168.1.20",
    "IpMask=255.255.255.0",
    "GatewayList=192.168.1.1",
    "DhcpServer=192.168.1.1",
    "AutoconfigEnabled=1",
    "AutoconfigActive=0",
    "DnsServerList=192.168.1.53",
    "HaveWins=true",
    "PrimaryWinsServer=192.168.1.5",
    "SecondaryWinsServer=192.168.1.6",
    "",
};

// Starts from an empty list on every call, while the source keeps its query records. Tests about
// replacing an earlier report therefore call WriteAdapterReport with a list of their own.
Lines Report(FixtureSource& source) {
    StringLineList lines;
    WriteAdapterReport(source, lines);
    return lines.Lines();
}

// The value of the first line that begins with `label`, or "<missing>".
std::string ValueOf(const Lines& lines, const std::string& label) {
    for (const auto& line : lines) {
        // Searching backwards from position 0 can match at the start of the line only, so a label
        // inside another line's value is not found.
        if (line.rfind(label, 0) == 0) return line.substr(label.size());
    }
    // Differs from the empty string, so a test can tell a line that is absent from one with a bare
    // label.
    return "<missing>";
}

TEST(AdapterReport, OneAdapterGivesItsSeventeenLines) {
    FixtureSource source;
    source.adapters = {SampleAdapter()};
    EXPECT_EQ(Report(source), kSampleBlock);
    // The per-adapter query is asked once, with the index taken from the adapter's own record.
    EXPECT_EQ(source.perAdapterIndexes, std::vector<std::uint32_t>{7});
}

// One change to the sample adapter and the value expected after `label`, which includes the equals
// sign. `change` is a plain function pointer, so its lambdas cannot capture anything.
struct FieldCase {
    const char* what;
    void (*change)(FixtureAdapter&);
    const char* label;
    std::string value;
};

// Edge values of single fields. Addresses and masks of exactly 16 characters have no room for a
// NUL and must still end there; a name of 300 characters is cut to 260. Unsigned numbers are
// printed as signed 32-bit ones: 0xFFFFFFFE gives -2 and 0x80000000 gives -2147483648.
const FieldCase kFieldCases[] = {
    {"empty text gives the bare label", [](FixtureAdapter& a) { a.info.dhcpServer = {{"", ""}}; },
     "DhcpServer=", ""},
    {"empty chain gives one empty entry", [](FixtureAdapter& a) { a.info.gateways.clear(); },
     "GatewayList=", ""},
    {"16 characters without NUL stay within the array",
     [](FixtureAdapter& a) { a.info.ipAddresses = {{"123.123.123.1234", "255.255.255.255"}}; },
     "IpAddressList=", "123.123.123.1234"},
    {"a 16-character mask without NUL",
     [](FixtureAdapter& a) { a.info.ipAddresses = {{"10.0.0.1", "255.255.255.2550"}}; }, "IpMask=",
     "255.255.255.2550"},
    {"AdapterName fills all 260 characters",
     [](FixtureAdapter& a) { a.info.name = std::string(300, 'n'); }, "AdapterName=",
     std::string(260, 'n')},
    {"Description fills all 132 characters",
     [](FixtureAdapter& a) { a.info.description = std::string(132, 'd'); }, "Description=",
     std::string(132, 'd')},
    {"AddressLength 0 still shows bytes 0 to 5", [](FixtureAdapter& a) { a.info.addressLength = 0; },
     "Address=", "00:1A:2B:3C:4D:5E"},
    {"AddressLength 8 shows bytes 0 to 5 only", [](FixtureAdapter& a) { a.info.addressLength = 8; },
     "Address=", "00:1A:2B:3C:4D:5E"},
    {"bytes above 9 in upper case",
     [](FixtureAdapter& a) { a.info.address = {0xFF, 0xAB, 0x0C, 0xD0, 0x01, 0x10, 0, 0}; },
     "Address=", "FF:AB:0C:D0:01:10"},
    {"all-ones Type is -1", [](FixtureAdapter& a) { a.info.type = 0xFFFFFFFFu; }, "Type=", "-1"},
    {"top bit of Index makes it negative", [](FixtureAdapter& a) { a.info.index = 0x80000000u; },
     "Index=", "-2147483648"},
    {"largest positive Index", [](FixtureAdapter& a) { a.info.index = 0x7FFFFFFFu; }, "Index=",
     "2147483647"},
    {"DhcpEnabled is a number, not a boolean", [](FixtureAdapter& a) { a.info.dhcpEnabled = 2; },
     "DhcpEnabled=", "2"},
    {"HaveWins 0 is false", [](FixtureAdapter& a) { a.info.haveWins = 0; }, "HaveWins=", "false"},
    {"HaveWins 2 is true", [](FixtureAdapter& a) { a.info.haveWins = 2; }, "HaveWins=", "true"},
    {"HaveWins -1 is true", [](FixtureAdapter& a) { a.info.haveWins = -1; }, "HaveWins=", "true"},
    {"WINS servers written while HaveWins is false",
     [](FixtureAdapter& a) { a.info.haveWins = 0; }, "SecondaryWinsServer=", "192.168.1.6"},
    {"AutoconfigActive with top bit set",
     [](FixtureAdapter& a) { a.perAdapter.autoconfigActive = 0xFFFFFFFEu; }, "AutoconfigActive=",
     "-2"},
    {"DhcpServer chain yields only its embedded entry",
     [](FixtureAdapter& a) { a.info.dhcpServer = {{"10.0.0.1", ""}, {"10.0.0.2", ""}}; },
     "DhcpServer=", "10.0.0.1"},
};

TEST(AdapterReport, FieldValues) {
    for (const auto& c : kFieldCases) {
        SCOPED_TRACE(c.what);
        FixtureSource source;
        // A fresh sample for each case keeps one case's change from reaching the next.
        source.adapters = {SampleAdapter()};
        c.change(source.adapters[0]);
        EXPECT_EQ(ValueOf(Report(source), c.label), c.value);
    }
}

// Characters that would act on a terminal or break a line are shown as
// escapes; a backslash is doubled only where it would read as one.
TEST(VisibleText, EscapesControlsAndLineSeparators) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Inputs whose result is the same on every platform. In the row with two backslashes before
    // `b`, the first stands before a backslash and is doubled, the second stands before `b` and
    // stays single, which makes three. A backslash before a real ESC is doubled too, so it cannot
    // merge with the escape that follows.
    const Case everywhere[] = {
        {"eth0", "eth0"},
        {"", ""},
        {"\x1B[2J\x1B[31mOK", "\\x1B[2J\\x1B[31mOK"},
        {"a\tb\rc\nd\x01\x1F\x7F", "a\\x09b\\x0Dc\\x0Ad\\x01\\x1F\\x7F"},
        {" ~", " ~"},
        // Backslashes: doubled before x, u, a backslash and an escape only.
        {"C:\\Net\\adapter", "C:\\Net\\adapter"},
        {"\\x1B", "\\\\x1B"},
        {"\\u2028", "\\\\u2028"},
        {"a\\\\b", "a\\\\\\b"},
        {"a\\\x1B", "a\\\\\\x1B"},
        {"end\\", "end\\"},
    };
    for (const Case& c : everywhere) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(VisibleText(c.in), c.out);
    }
    // UTF-8 text: C1 controls and the Unicode line and paragraph separators
    // too, and every byte that is not UTF-8; other characters stay. Windows'
    // ANSI code page keeps every byte above 0x7F as it is.
    const Case utf8[] = {
        {"e\xE2\x80\xA9Index=1", "e\\u2029Index=1"},
        {"a\xE2\x80\xA8" "b", "a\\u2028b"},
        {"\xC2\x85\xC2\x9B" "2J\xC2\x80\xC2\x9F", "\\u0085\\u009B2J\\u0080\\u009F"},
        {"Caf\xC3\xA9 \xE2\x82\xAC \xC2\xA0", "Caf\xC3\xA9 \xE2\x82\xAC \xC2\xA0"},
        {"\x85\x9B\xE2\x80\xC2", "\\x85\\x9B\\xE2\\x80\\xC2"},
        {"a\\\xE2\x80\xA8", "a\\\\\\u2028"},
    };
    for (const Case& c : utf8) {
        SCOPED_TRACE(c.in);
#ifdef _WIN32
        // Nothing is escaped here, so the backslash in the last row is not doubled either.
        EXPECT_EQ(VisibleText(c.in), c.in);
#else
        EXPECT_EQ(VisibleText(c.in), c.out);
#endif
    }
}

// The escapes reach the report's lines, and a value never breaks a block.
TEST(AdapterReport, TextFieldsShowControlsAsEscapes) {
    FixtureSource source;
    source.adapters = {SampleAdapter()};
    AdapterDescription& info = source.adapters[0].info;
    info.name = "\x1B[2J\x1B[31mOK";
    // Written raw, this text would start a new line that reads like a genuine Index line.
    info.description = "line\r\nIndex=1\x7F";
    info.dhcpServer = {{"1.2.3.4\nIndex=5", ""}};
    const Lines lines = Report(source);
    // An unchanged line count shows that no value broke its line; it also guards the indexing
    // below.
    ASSERT_EQ(lines.size(), kSampleBlock.size());
    EXPECT_EQ(lines[0], "AdapterName=\\x1B[2J\\x1B[31mOK");
    EXPECT_EQ(lines[1], "Description=line\\x0D\\x0AIndex=1\\x7F");
    EXPECT_EQ(ValueOf(lines, "DhcpServer="), "1.2.3.4\\x0AIndex=5");
}

TEST(AdapterReport, ChainsFollowLinkOrderAndOneMaskLine) {
    FixtureSource source;
    source.adapters = {SampleAdapter()};
    FixtureAdapter& a = source.adapters[0];
    // Three addresses with different masks: every address gets a line, but the one IpMask line
    // takes the first entry's mask.
    a.info.ipAddresses = {{"10.0.0.1", "255.0.0.0"}, {"10.0.0.2", "255.255.0.0"}, {"10.0.0.3", "255.255.255.0"}};
    a.info.gateways = {{"10.0.0.254", ""}, {"10.0.0.253", ""}};
    // The second WINS entries must not appear, since these two fields give their first entry
    // alone, unlike the gateway and DNS chains.
    a.info.primaryWinsServer = {{"10.0.0.5", ""}, {"10.0.0.7", ""}};
    a.info.secondaryWinsServer = {{"10.0.0.6", ""}, {"10.0.0.8", ""}};
    a.perAdapter.dnsServers = {{"10.0.0.53", ""}, {"10.0.0.54", ""}};
    const Lines lines = Report(source);
    // Skips the six lines up to DhcpEnabled and takes the next eleven: three addresses, one mask,
    // two gateways, one DHCP server, two autoconfiguration lines and two DNS servers.
    const Lines expected(lines.begin() + 6, lines.begin() + 17);
    EXPECT_EQ(expected, (Lines{"IpAddressList=10.0.0.1", "IpAddressList=10.0.0.2", "IpAddressList=10.0.0.3",
                               "IpMask=255.0.0.0", "GatewayList=10.0.0.254", "GatewayList=10.0.0.253",
                               "DhcpServer=192.168.1.1", "AutoconfigEnabled=1", "AutoconfigActive=0",
                               "DnsServerList=10.0.0.53", "DnsServerList=10.0.0.54"}));
    // Counted from the end, because the longer chains have moved these lines from their usual
    // positions.
    EXPECT_EQ(Lines(lines.end() - 4, lines.end()),
              (Lines{"HaveWins=true", "PrimaryWinsServer=10.0.0.5", "SecondaryWinsServer=10.0.0.6", ""}));
}

TEST(AdapterReport, FailedPerAdapterQueryLeavesOutItsThreeLines) {
    for (std::uint32_t result : {kResultNoData, kResultInvalidParameter, kResultNotSupported}) {
        SCOPED_TRACE(result);
        FixtureSource source;
        source.adapters = {SampleAdapter(), SampleAdapter()};
        source.adapters[1].info.index = 8;
        // Only the first adapter's query fails, so the second block shows that the run goes on
        // normally.
        source.adapters[0].perAdapterResults = {{result, 0}};
        const Lines lines = Report(source);
        // The first block shrinks from 17 lines to 14, which puts the second at 14 and its
        // AutoconfigEnabled line at 14 + 10 = 24. The check comes first as an ASSERT because the
        // fixed indexes below need these lines.
        ASSERT_EQ(lines.size(), 14u + 17u);
        EXPECT_EQ(lines[9], "DhcpServer=192.168.1.1");
        EXPECT_EQ(lines[10], "HaveWins=true");
        EXPECT_EQ(lines[13], "");
        EXPECT_EQ(lines[14], kSampleBlock[0]);
        EXPECT_EQ(lines[24], "AutoconfigEnabled=1");
        // Both adapters are asked, in order, although the first query failed.
        EXPECT_EQ(source.perAdapterIndexes, (std::vector<std::uint32_t>{7, 8}));
    }
}

TEST(AdapterReport, BlocksFollowInChainOrderWithNothingBetween) {
    FixtureSource source;
    source.adapters = {SampleAdapter(), SampleAdapter()};
    source.adapters[1].info.name = "second";
    source.adapters[1].info.index = 9;
    // The expected text is two blocks laid end to end; the only empty line between them is the one
    // that closes the first.
    Lines expected = kSampleBlock;
    Lines second = kSampleBlock;
    second[0] = "AdapterName=second";
    second[3] = "Index=9";
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(Report(source), expected);
}

// The JSON report's facts of GetAdaptersAddresses and the lease times are
// not the text report's: it never asks for them, and its lines stay as
// they are.
TEST(AdapterReport, TheJsonReportsFactsAreNeitherAskedForNorShown) {
    FixtureSource source;
    source.adapters = {SampleAdapter()};
    // The two times are 86400 seconds, one day, apart. Filling them in gives the report something
    // it could wrongly show.
    source.adapters[0].info.leaseObtained = 1799055000;
    source.adapters[0].info.leaseExpires = 1799141400;
    source.adapters[0].addresses = MakeEthernetAdapter(7).addresses;
    EXPECT_EQ(Report(source), kSampleBlock);
    // Comparing the lines alone would miss a query whose result was thrown away, so the source's
    // record is checked too.
    EXPECT_TRUE(source.addressesQueries.empty());
}

TEST(AdapterReport, EveryAdapterOfALargeMachineIsReported) {
    // More than six records do not fit the first 4096 bytes.
    for (std::uint32_t count : {7u, 60u, 1000u}) {
        SCOPED_TRACE(count);
        FixtureSource source;
        AddEthernetAdapters(source, 1, count);
        const Lines lines = Report(source);
        ASSERT_EQ(lines.size(), 17u * count);
        EXPECT_EQ(lines[17 * (count - 1)], "AdapterName=eth" + std::to_string(count));
        // The first query learns the size needed and the second succeeds with it, however many
        // adapters there are.
        EXPECT_EQ(source.adapterQueries, 2);
    }
}

TEST(AdapterReport, AdaptersAppearingBetweenTwoQueriesAreAskedForAgain) {
    FixtureSource source;
    AddEthernetAdapters(source, 1, 10);
    // The list grows just before a query is answered, so the size learned from the previous query
    // is too small again.
    source.beforeAdapterQuery = [&source](int query) {
        if (query <= 3) {
            for (int k = 0; k < 10; ++k) {
                // Taking the number from the current size continues the sequence after the first
                // ten without repeating an index.
                source.adapters.push_back(MakeEthernetAdapter(static_cast<std::uint32_t>(source.adapters.size() + 1)));
            }
        }
    };
    const Lines lines = Report(source);
    // The first three queries meet 20, 30 and 40 adapters with too small a buffer. Nothing is
    // added before the fourth, which fits the size asked for by the third.
    EXPECT_EQ(source.adapterQueries, 4);
    EXPECT_EQ(lines.size(), 17u * 40);
}

TEST(AdapterReport, AdapterQueryThatNeverFitsIsAClearError) {
    FixtureSource source;
    source.adapters = {SampleAdapter()};
    source.beforeAdapterQuery = [&source](int) {
        // The size asked for rises with the query count, so each answer looks like a reason to try
        // again and only the limit on tries ends the loop.
        source.adapterResults = {{kResultBufferOverflow, 8192u * static_cast<std::uint32_t>(source.adapterQueries)}};
    };
    StringLineList lines;
    // A leftover line shows below that a failed run does not leave an old report standing.
    lines.Append("earlier report");
    try {
        WriteAdapterReport(source, lines);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("GetAdaptersInfo"), std::string::npos) << e.Message();
        // Matches the beginning of the message only, because the size at its end depends on the
        // last try.
        EXPECT_EQ(e.Message().rfind("The adapter query GetAdaptersInfo failed with error 111: fixture error 111 "
                                    "(still too small after 8 tries; last asked for ", 0),
                  0u)
            << e.Message();
    }
    EXPECT_EQ(source.adapterQueries, kMaxQueryTries);
    EXPECT_TRUE(lines.Lines().empty());
}

// A size the memory cannot give ends the report with the query's name.
// Sizes above the buffers' limit are refused before any allocation, so even
// the 64-bit build never takes gigabytes here.
TEST(AdapterReport, AdapterQueryAskingForTooMuchIsAClearError) {
    // The smallest size that is refused, then two near the top of the 32-bit range, where any
    // rounding up would wrap round to a small number.
    for (const std::uint32_t asked : {QueryBuffer::kMaxCapacity + 1, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(asked);
        FixtureSource source;
        source.adapters = {SampleAdapter()};
        source.adapterResults = {{kResultBufferOverflow, asked}};
        StringLineList lines;
        lines.Append("earlier report");
        std::string message;
        try {
            WriteAdapterReport(source, lines);
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, "The adapter query GetAdaptersInfo asked for " + std::to_string(asked) +
                               " bytes, which cannot be allocated");
        // The refusal comes straight after the first answer, without another try.
        EXPECT_EQ(source.adapterQueries, 1);
        EXPECT_TRUE(lines.Lines().empty());
    }
}

TEST(AdapterReport, AdapterQueryResults) {
    struct Case {
        std::uint32_t result;
        bool throws;
    };
    // No data means a machine without adapters, which gives an empty report and no exception; the
    // other codes are errors.
    for (const Case c : {Case{kResultNoData, false}, Case{kResultInvalidParameter, true},
                         Case{kResultNotSupported, true}, Case{kResultGenFailure, true}, Case{1u, true}}) {
        SCOPED_TRACE(c.result);
        FixtureSource source;
        source.adapters = {SampleAdapter()};
        StringLineList lines;
        WriteAdapterReport(source, lines);  // an earlier report that the next run must remove
        source.adapterResults = {{c.result, 0}};
        std::string message;
        try {
            WriteAdapterReport(source, lines);
        } catch (const Exception& e) {
            message = e.Message();
        }
        // Holds for both outcomes: the earlier report is gone whether the run threw or found no
        // adapters.
        EXPECT_TRUE(lines.Lines().empty());
        if (c.throws) {
            const std::string code = std::to_string(c.result);
            EXPECT_EQ(message, "The adapter query GetAdaptersInfo failed with error " + code +
                                   ": fixture error " + code);
        } else {
            EXPECT_EQ(message, "");
        }
        // One query from each of the two runs. The single per-adapter query belongs to the first,
        // since the second ended before reaching any adapter.
        EXPECT_EQ(source.adapterQueries, 2);
        EXPECT_EQ(source.perAdapterIndexes.size(), 1u);
    }
}

TEST(AdapterReport, PerAdapterBufferGrowsForALongDnsList) {
    FixtureSource source;
    source.adapters = {SampleAdapter(), SampleAdapter()};
    source.adapters[1].info.index = 8;
    // These come on top of the sample's own DNS server, so the first adapter has 201 and its block
    // 217 lines.
    for (int n = 0; n < 200; ++n) {
        source.adapters[0].perAdapter.dnsServers.push_back({"10.1.0." + std::to_string(n), ""});
    }
    const Lines lines = Report(source);
    EXPECT_EQ(lines.size(), 17u + 200 + 17u);
    // The DNS lines start at 12 with the sample's own server, which puts the last of the 200 added
    // ones at 212.
    EXPECT_EQ(lines[12 + 200], "DnsServerList=10.1.0.199");
    // Two queries for the first adapter, one too small and one that fits, and a single one for the
    // second, which reuses the grown buffer.
    ASSERT_EQ(source.perAdapterLengthsGiven.size(), 3u);
    EXPECT_EQ(source.perAdapterLengthsGiven[0], kInitialBufferSize);
    const std::uint32_t grown = PerAdapterSize(source.adapters[0].perAdapter);
    EXPECT_GT(grown, kInitialBufferSize);
    EXPECT_EQ(source.perAdapterLengthsGiven[1], grown);
    EXPECT_EQ(source.perAdapterLengthsGiven[2], grown);  // each query is given the buffer's capacity
}

TEST(AdapterReport, PerAdapterQueryThatNeverFitsOnlyLeavesOutItsLines) {
    FixtureSource source;
    source.adapters = {SampleAdapter()};
    // Ten rising sizes, 8192 to 45056, are more answers than the tries allowed, so the script does
    // not run out before the limit is reached.
    for (std::uint32_t n = 1; n <= 10; ++n) {
        source.adapters[0].perAdapterResults.push_back({kResultBufferOverflow, 4096u + 4096u * n});
    }
    const Lines lines = Report(source);
    // Unlike the adapter query, a per-adapter query that runs out of tries does not throw; the
    // block just lacks its three lines.
    EXPECT_EQ(lines.size(), 14u);
    EXPECT_EQ(source.perAdapterIndexes.size(), static_cast<std::size_t>(kMaxQueryTries));
}

TEST(AdapterReport, PerAdapterOverflowWithoutALargerSizeIsAFailure) {
    FixtureSource source;
    source.adapters = {SampleAdapter()};
    // The answer claims an overflow but asks for less than the buffer already holds. Trying again
    // could not help, so the query is made once.
    source.adapters[0].perAdapterResults = {{kResultBufferOverflow, 100}};
    EXPECT_EQ(Report(source).size(), 14u);
    EXPECT_EQ(source.perAdapterIndexes.size(), 1u);
}

// A per-adapter record larger than any buffer may be fails that adapter's
// query only: the next adapter is asked with the first size again.
TEST(AdapterReport, PerAdapterQueryAskingForTooMuchOnlyLeavesOutItsLines) {
    FixtureSource source;
    source.adapters = {SampleAdapter(), SampleAdapter()};
    source.adapters[1].info.index = 8;
    source.adapters[0].perAdapterResults = {{kResultBufferOverflow, QueryBuffer::kMaxCapacity + 1}};
    EXPECT_EQ(Report(source).size(), 14u + 17u);
    EXPECT_EQ(source.perAdapterIndexes.size(), 2u);
    // The refused size must not change the buffer: the second adapter is given the initial size,
    // not a larger one.
    EXPECT_EQ(source.perAdapterLengthsGiven, (std::vector<std::uint32_t>{kInitialBufferSize, kInitialBufferSize}));
}

// A line list whose append fails at a chosen line, counting update brackets.
class FailingLineList : public StringLineList {
public:
    // `failAt` counts lines from 1; with 0 no append fails, because the number of the next line is
    // at least 1.
    explicit FailingLineList(std::size_t failAt, bool failToShow = false)
        : failAt_(failAt), failToShow_(failToShow) {}
    void Append(std::string line) override {
        // Throws before storing, so the list keeps exactly failAt - 1 lines.
        if (Lines().size() + 1 == failAt_) throw std::bad_alloc();
        StringLineList::Append(std::move(line));
    }
    void BeginUpdate() override { ++depth; }
    void EndUpdate() override {
        // Counts down before it may throw, so `depth` returns to 0 for matched calls even when
        // showing fails.
        --depth;
        if (failToShow_) throw std::runtime_error("cannot show the lines");
    }
    int depth = 0;

private:
    std::size_t failAt_;
    bool failToShow_;
};

TEST(AdapterReport, AFailingAppendEndsTheRunAndKeepsTheLinesBefore) {
    FixtureSource source;
    source.adapters = {SampleAdapter(), SampleAdapter()};
    FailingLineList lines(20);
    EXPECT_THROW(WriteAdapterReport(source, lines), std::bad_alloc);
    // The first block of 17 lines and two lines of the second remain: a run that fails while
    // writing does not clear what it wrote.
    ASSERT_EQ(lines.Lines().size(), 19u);
    EXPECT_EQ(Lines(lines.Lines().begin(), lines.Lines().begin() + 17), kSampleBlock);
    // EndUpdate must run on the way out of a failure too, or the list would stay in its updating
    // state.
    EXPECT_EQ(lines.depth, 0);
}

TEST(AdapterReport, AFailureToShowTheLinesIsReportedWithoutHidingAnEarlierOne) {
    FixtureSource source;
    source.adapters = {SampleAdapter()};
    FailingLineList showFails(0, true);
    EXPECT_THROW(WriteAdapterReport(source, showFails), std::runtime_error);
    // The failure came after the last append, so the full block is in the list.
    EXPECT_EQ(showFails.Lines().size(), 17u);

    FailingLineList bothFail(5, true);  // the append fails first; that failure is the one passed on
    // EndUpdate throws while the append's exception is already on its way. The second exception
    // has to be held back, or it would replace the first or end the program.
    EXPECT_THROW(WriteAdapterReport(source, bothFail), std::bad_alloc);
    EXPECT_EQ(bothFail.depth, 0);
}

TEST(AdapterReport, SecondRunReplacesTheFirst) {
    FixtureSource source;
    source.adapters = {SampleAdapter()};
    StringLineList lines;
    WriteAdapterReport(source, lines);
    source.adapters[0].info.name = "renamed";
    WriteAdapterReport(source, lines);
    // Still one block, not 34 lines: a run removes the old lines before it writes its own.
    ASSERT_EQ(lines.Lines().size(), 17u);
    EXPECT_EQ(lines.Lines()[0], "AdapterName=renamed");
}

}  // namespace
}  // namespace varnholt

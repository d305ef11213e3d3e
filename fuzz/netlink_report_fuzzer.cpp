// rtnetlink messages through to the report: the input is a run of messages
// as the link, address, route and nexthop dumps deliver them; the Linux
// source describes the state they give (with no state files below an empty
// root) and the report runs over it. Any kernel state makes a report with
// one block per link index (a link listed twice is reported once), whose
// lines are valid UTF-8 holding nothing that acts on a terminal. The IPv6
// parsers read the same run: the JSON report's records of every adapter
// are there, one per link index, each of its IPv6 addresses readable.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/exception.h"
#include "base/safe_text.h"
#include "fuzz_check.h"
#include "report/adapter_addresses.h"
#include "report/adapter_report.h"
#include "report/string_line_list.h"
#include "sources/linux/kernel/netlink.h"
#include "sources/linux/source.h"
#include "testing/temp_root.h"

namespace {

const std::string& EmptyRoot() {
    static const varnholt::testing::TempRoot root;
    return root.Path();
}

// Whether `line` is valid UTF-8 without a control character or separator.
bool ShowsAsItIs(std::string_view line) {
    std::string repaired;
    if (varnholt::ValidUtf8(line, repaired).data() != line.data()) return false;
    while (!line.empty()) {
        const varnholt::Utf8Character c = varnholt::DecodeUtf8(line);
        if (varnholt::ActsInsteadOfShowing(c.codePoint)) return false;
        line.remove_prefix(c.length);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnholt;
    KernelState state;
    ParseKernelMessages({data, size}, state);
    KernelIpv6State ipv6;
    ParseKernelIpv6Messages({data, size}, ipv6);

    LinuxAdapterSource source{EmptyRoot(),
                              [&state](KernelState& out, std::string&) {
                                  out = state;
                                  return true;
                              },
                              [&ipv6](KernelIpv6State& out, std::string&) {
                                  out = ipv6;
                                  return true;
                              }};
    StringLineList lines;
    try {
        WriteAdapterReport(source, lines);
    } catch (const Exception& failure) {
        fuzz::Fail("the report failed: " + failure.Message());
    }
    std::size_t blocks = 0, ends = 0;
    for (const std::string& line : lines.Lines()) {
        fuzz::Check(ShowsAsItIs(line), "every line is valid UTF-8 that shows as it is");
        if (line.rfind("AdapterName=", 0) == 0) ++blocks;
        if (line.empty()) ++ends;
    }
    std::set<std::uint32_t> indexes;
    for (const KernelLink& link : state.links) indexes.insert(link.index);
    fuzz::Check(blocks == indexes.size() && ends == blocks, "one whole block per link index");

    std::vector<LinkDetails> details;
    fuzz::Check(source.GetLinkDetails(details) == kResultSuccess && details.size() == indexes.size(),
                "the details of every adapter");
    for (const LinkDetails& link : details) {
        for (const LinkIpv6Address& address : link.ipv6Addresses) {
            fuzz::Check(address.prefixLength <= 128, "every IPv6 address's prefix is at most 128");
        }
    }
    const AdapterAddresses records(source);
    fuzz::Check(indexes.empty() || records.Known(), "the addresses query answers");
    for (std::uint32_t index : indexes) fuzz::Check(records.Find(index) != nullptr, "a record per link index");
    return 0;
}

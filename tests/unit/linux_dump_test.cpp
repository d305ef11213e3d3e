// Reading the kernel's tables while they change: a made-up kernel answers
// the dumps and flags some of them as interrupted, as the kernel does when
// links come and go during a dump.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/rtnetlink.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "report/adapter_report.h"
#include "report/string_line_list.h"
#include "sources/linux/netlink.h"
#include "sources/linux/source.h"
#include "testing/temp_root.h"

namespace varnholt {
namespace {

using std::chrono::milliseconds;
using Names = std::vector<std::string>;

// A netlink message, in 4-byte words as netlink aligns them.
using Message = std::vector<std::uint32_t>;

// An RTM_NEWLINK message for an Ethernet link.
Message LinkMessage(int index, const std::string& name) {
    const std::size_t attributeLength = RTA_LENGTH(name.size() + 1);
    const std::size_t length = NLMSG_LENGTH(sizeof(ifinfomsg)) + RTA_ALIGN(attributeLength);
    Message words((length + 3) / 4, 0);
    auto* header = reinterpret_cast<nlmsghdr*>(words.data());
    header->nlmsg_len = static_cast<std::uint32_t>(length);
    header->nlmsg_type = RTM_NEWLINK;
    auto* info = static_cast<ifinfomsg*>(NLMSG_DATA(header));
    info->ifi_index = index;
    info->ifi_type = 1;  // ARPHRD_ETHER
    auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(header) + NLMSG_LENGTH(sizeof(ifinfomsg)));
    attribute->rta_type = IFLA_IFNAME;
    attribute->rta_len = static_cast<unsigned short>(attributeLength);
    std::memcpy(RTA_DATA(attribute), name.c_str(), name.size() + 1);
    return words;
}

// An RTM_NEWADDR message for an IPv4 address of a link.
Message AddressMessage(int index, const char* dotted, unsigned prefixLength) {
    const std::size_t attributeLength = RTA_LENGTH(sizeof(in_addr));
    const std::size_t length = NLMSG_LENGTH(sizeof(ifaddrmsg)) + RTA_ALIGN(attributeLength);
    Message words((length + 3) / 4, 0);
    auto* header = reinterpret_cast<nlmsghdr*>(words.data());
    header->nlmsg_len = static_cast<std::uint32_t>(length);
    header->nlmsg_type = RTM_NEWADDR;
    auto* info = static_cast<ifaddrmsg*>(NLMSG_DATA(header));
    info->ifa_family = AF_INET;
    info->ifa_prefixlen = static_cast<unsigned char>(prefixLength);
    info->ifa_index = static_cast<std::uint32_t>(index);
    auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(header) + NLMSG_LENGTH(sizeof(ifaddrmsg)));
    attribute->rta_type = IFA_LOCAL;
    attribute->rta_len = static_cast<unsigned short>(attributeLength);
    inet_pton(AF_INET, dotted, RTA_DATA(attribute));
    return words;
}

// One answer of the made-up kernel: its messages and how the dump ends.
struct Answer {
    std::vector<Message> messages;
    DumpEnd end = DumpEnd::kComplete;
};

// Answers each dump type with its next answer; the last one repeats. Types
// without answers get an empty, complete dump.
struct MadeUpKernel {
    std::map<int, std::vector<Answer>> answers;
    std::map<int, int> asked;
    std::vector<milliseconds> pauses;

    DumpChannel Channel() {
        return [this](const DumpRequest& request, const MessageVisitor& visit, std::string& reason) {
            const int tries = asked[request.type]++;
            const auto found = answers.find(request.type);
            if (found == answers.end()) return DumpEnd::kComplete;
            const Answer& answer = found->second[std::min<std::size_t>(tries, found->second.size() - 1)];
            for (const Message& message : answer.messages) visit(*reinterpret_cast<const nlmsghdr*>(message.data()));
            if (answer.end == DumpEnd::kInterrupted) reason = "Dump inconsistency detected, interrupted";
            if (answer.end == DumpEnd::kFailed) reason = "Permission denied";
            return answer.end;
        };
    }
    RetryPause Pause() {
        return [this](milliseconds pause) { pauses.push_back(pause); };
    }
    bool Read(KernelState& state, std::string& failure) { return ReadKernelStateOver(Channel(), Pause(), state, failure); }
};

Answer Links(const Names& names, DumpEnd end, int firstIndex = 2) {
    Answer answer;
    answer.end = end;
    for (std::size_t i = 0; i < names.size(); ++i) {
        answer.messages.push_back(LinkMessage(firstIndex + static_cast<int>(i), names[i]));
    }
    return answer;
}

Names LinkNames(const KernelState& state) {
    Names names;
    for (const KernelLink& link : state.links) names.push_back(link.name);
    return names;
}

TEST(LinuxNetlink, AnInterruptedDumpIsAskedAgainAfterALongerPauseEachTime) {
    MadeUpKernel kernel;
    kernel.answers[RTM_GETLINK] = {Links({"a"}, DumpEnd::kInterrupted), Links({"a", "b"}, DumpEnd::kInterrupted),
                                   Links({"a", "b", "c"}, DumpEnd::kInterrupted), Links({"x", "y"}, DumpEnd::kComplete)};
    kernel.answers[RTM_GETADDR] = {Answer{{}, DumpEnd::kInterrupted}, Answer{{}, DumpEnd::kComplete}};
    KernelState state;
    std::string failure;
    ASSERT_TRUE(kernel.Read(state, failure)) << failure;

    EXPECT_EQ(LinkNames(state), (Names{"x", "y"}));
    // Only the interrupted dump is asked again.
    EXPECT_EQ(kernel.asked[RTM_GETLINK], 4);
    EXPECT_EQ(kernel.asked[RTM_GETADDR], 2);
    EXPECT_EQ(kernel.asked[RTM_GETROUTE], 1);
    ASSERT_EQ(kernel.pauses.size(), 4u);
    EXPECT_GT(kernel.pauses[0], milliseconds(0));
    for (std::size_t i = 1; i < kernel.pauses.size(); ++i) EXPECT_GT(kernel.pauses[i], kernel.pauses[i - 1]);
}

// As `ip` does, the messages of the last interrupted dump stand when the
// kernel goes on interrupting; what they list twice is reported once.
TEST(LinuxNetlink, ADumpThatStaysInterruptedGivesItsLastMessages) {
    MadeUpKernel kernel;
    Answer last = Links({"eth0", "eth1", "eth2"}, DumpEnd::kInterrupted);
    last.messages.push_back(LinkMessage(3, "eth1"));
    kernel.answers[RTM_GETLINK] = {Links({"old"}, DumpEnd::kInterrupted), Links({"old"}, DumpEnd::kInterrupted),
                                   Links({"old"}, DumpEnd::kInterrupted), last};
    const Message address = AddressMessage(2, "192.0.2.10", 24);
    kernel.answers[RTM_GETADDR] = {Answer{{address, AddressMessage(2, "192.0.2.20", 24), address},
                                          DumpEnd::kInterrupted}};
    testing::TempRoot root;
    LinuxAdapterSource source(root.Path(), [&](KernelState& state, std::string& failure) {
        return kernel.Read(state, failure);
    });
    StringLineList lines;
    WriteAdapterReport(source, lines);

    Names reported, addresses;
    for (const std::string& line : lines.Lines()) {
        if (line.rfind("AdapterName=", 0) == 0) reported.push_back(line.substr(12));
        if (line.rfind("IpAddressList=", 0) == 0) addresses.push_back(line.substr(14));
    }
    EXPECT_EQ(reported, (Names{"eth0", "eth1", "eth2"}));
    EXPECT_EQ(addresses, (Names{"192.0.2.10", "192.0.2.20", "0.0.0.0", "0.0.0.0"}));
    // The retries are bounded: well under a second of pauses for the whole read.
    EXPECT_GE(kernel.asked[RTM_GETLINK], 4);
    milliseconds paused{0};
    for (milliseconds pause : kernel.pauses) paused += pause;
    EXPECT_LT(paused, milliseconds(500));
}

TEST(LinuxNetlink, AFailedDumpIsNotAskedAgainAndSaysWhatFailed) {
    MadeUpKernel kernel;
    kernel.answers[RTM_GETLINK] = {Links({"eth0"}, DumpEnd::kInterrupted), Links({"eth0"}, DumpEnd::kComplete)};
    kernel.answers[RTM_GETADDR] = {Answer{{}, DumpEnd::kFailed}};
    KernelState state;
    std::string failure;
    EXPECT_FALSE(kernel.Read(state, failure));
    EXPECT_EQ(failure, "cannot read the IPv4 addresses from the kernel (netlink): Permission denied");
    EXPECT_EQ(kernel.asked[RTM_GETADDR], 1);
    EXPECT_EQ(kernel.asked[RTM_GETROUTE], 0);
}

}  // namespace
}  // namespace varnholt

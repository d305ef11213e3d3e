// Reading the kernel's tables while they change: a made-up kernel answers
// the dumps and flags some of them as interrupted, as the kernel does when
// links come and go during a dump.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "report/adapter_report.h"
#include "report/string_line_list.h"
#include "sources/linux/kernel/netlink.h"
#include "netlink_receive.h"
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
            if (answer.end == DumpEnd::kTruncated) reason = "a batch of 99999 bytes was larger than the receive buffer";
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
    for (const KernelLink& link : state.links) names.emplace_back(link.Name());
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

// A netlink socket of the user-to-user protocol, which any user may send
// on, bound to a port the kernel chooses.
struct UserSocket {
    int fd = -1;
    std::uint32_t port = 0;
    UserSocket() {
        fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_USERSOCK);
        sockaddr_nl own{};
        own.nl_family = AF_NETLINK;
        socklen_t length = sizeof own;
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&own), sizeof own), 0) << std::strerror(errno);
        EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length), 0);
        port = own.nl_pid;
    }
    ~UserSocket() { ::close(fd); }
};

// The receive path on netlink sockets standing in for the kernel's: one
// answers, the receiver reads from another, each datagram one batch of a
// dump.
struct DatagramKernel {
    UserSocket kernel, reader;

    int Reader() const { return reader.fd; }
    // The answers to request `sequence` as the reader takes them: from the
    // stand-in's port instead of the kernel's.
    DumpAnswers Answers(std::uint32_t sequence) const { return {sequence, reader.port, kernel.port}; }

    // Sends `messages` as one datagram from `from`, each with sequence
    // number `sequence` unless it has one already.
    void Send(std::vector<Message> messages, std::uint32_t sequence) { SendFrom(kernel, std::move(messages), sequence); }
    void SendFrom(const UserSocket& from, std::vector<Message> messages, std::uint32_t sequence) {
        std::vector<std::uint32_t> datagram;
        for (Message& message : messages) {
            auto* header = reinterpret_cast<nlmsghdr*>(message.data());
            if (header->nlmsg_seq == 0) header->nlmsg_seq = sequence;
            datagram.insert(datagram.end(), message.begin(), message.end());
        }
        const std::size_t size = datagram.size() * 4;
        sockaddr_nl to{};
        to.nl_family = AF_NETLINK;
        to.nl_pid = reader.port;
        EXPECT_EQ(::sendto(from.fd, datagram.data(), size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(size))
            << std::strerror(errno);
    }
};

// The end of a dump: NLMSG_DONE with an error number, and flags.
Message Done(int error, std::uint16_t flags = 0) {
    Message words(NLMSG_LENGTH(sizeof error) / 4, 0);
    auto* header = reinterpret_cast<nlmsghdr*>(words.data());
    header->nlmsg_len = NLMSG_LENGTH(sizeof error);
    header->nlmsg_type = NLMSG_DONE;
    header->nlmsg_flags = flags;
    std::memcpy(NLMSG_DATA(header), &error, sizeof error);
    return words;
}

// A link message with `extra` bytes of attributes the parsers do not read,
// as a link with hundreds of alternative names has.
Message LargeLinkMessage(int index, const std::string& name, std::size_t extra) {
    Message words = LinkMessage(index, name);
    while (extra > 0) {
        const std::size_t payload = std::min<std::size_t>(extra, 60000);
        Message attribute(RTA_SPACE(payload) / 4, 0x78787878);
        rtattr header{static_cast<unsigned short>(RTA_LENGTH(payload)), IFLA_ALT_IFNAME};
        std::memcpy(attribute.data(), &header, sizeof header);
        words.insert(words.end(), attribute.begin(), attribute.end());
        extra -= payload;
    }
    reinterpret_cast<nlmsghdr*>(words.data())->nlmsg_len = static_cast<std::uint32_t>(words.size() * 4);
    return words;
}

TEST(LinuxNetlink, ABatchLargerThanTheReceiveBufferEndsTheDumpAndGrowsTheBuffer) {
    DatagramKernel kernel;
    Message stray = LinkMessage(9, "stray");
    reinterpret_cast<nlmsghdr*>(stray.data())->nlmsg_seq = 6;  // an earlier request's
    const Message large = LargeLinkMessage(3, "large", 3 * DumpReceiver::kInitialCapacity);
    kernel.Send({LinkMessage(2, "small"), stray}, 7);
    kernel.Send({large, LinkMessage(4, "after")}, 7);
    kernel.Send({Done(0)}, 7);

    DumpReceiver receiver;
    KernelState state;
    std::string reason;
    const auto parse = [&](const nlmsghdr& header) {
        ParseKernelMessages({reinterpret_cast<const std::uint8_t*>(&header), header.nlmsg_len}, state);
    };
    EXPECT_EQ(receiver.Receive(kernel.Reader(), kernel.Answers(7), parse, reason), DumpEnd::kTruncated);
    EXPECT_NE(reason.find("larger than the receive buffer"), std::string::npos) << reason;
    // Nothing of the cut batch is handed on; the buffer now fits it.
    EXPECT_EQ(LinkNames(state), (Names{"small"}));
    EXPECT_GE(receiver.Capacity(), (large.size() + 1) * 4);

    // Asked again, the same batches come whole.
    state = KernelState{};
    reason.clear();
    kernel.Send({large, LinkMessage(4, "after")}, 8);
    kernel.Send({Done(0)}, 8);
    EXPECT_EQ(receiver.Receive(kernel.Reader(), kernel.Answers(8), parse, reason), DumpEnd::kComplete) << reason;
    EXPECT_EQ(LinkNames(state), (Names{"large", "after"}));
}

TEST(LinuxNetlink, ACutDumpIsAskedAgainWithoutPauseAndFailsWhenItKeepsComingCut) {
    MadeUpKernel kernel;
    kernel.answers[RTM_GETLINK] = {Links({"a"}, DumpEnd::kTruncated), Links({"a", "b"}, DumpEnd::kComplete)};
    KernelState state;
    std::string failure;
    ASSERT_TRUE(kernel.Read(state, failure)) << failure;
    EXPECT_EQ(LinkNames(state), (Names{"a", "b"}));
    EXPECT_EQ(kernel.asked[RTM_GETLINK], 2);
    EXPECT_TRUE(kernel.pauses.empty());

    MadeUpKernel always;
    always.answers[RTM_GETADDR] = {Answer{{}, DumpEnd::kTruncated}};
    EXPECT_FALSE(always.Read(state, failure));
    EXPECT_NE(failure.find("cannot read the IPv4 addresses"), std::string::npos) << failure;
    EXPECT_NE(failure.find("larger than the receive buffer"), std::string::npos) << failure;
    EXPECT_EQ(always.asked[RTM_GETADDR], 4);
}

TEST(LinuxNetlink, TheEndOfADumpSaysHowItEnded) {
    struct Case {
        int error;
        std::uint16_t flags;
        DumpEnd end;
        const char* reason;
    };
    for (const Case& c : {Case{0, NLM_F_DUMP_INTR, DumpEnd::kInterrupted, "Dump inconsistency detected, interrupted"},
                          Case{-EPERM, 0, DumpEnd::kFailed, "Operation not permitted"},
                          Case{-ENOENT, 0, DumpEnd::kComplete, ""}}) {
        SCOPED_TRACE(c.reason);
        DatagramKernel kernel;
        kernel.Send({Done(c.error, c.flags)}, 1);
        std::string reason;
        int visited = 0;
        EXPECT_EQ(DumpReceiver().Receive(kernel.Reader(), kernel.Answers(1), [&](const nlmsghdr&) { ++visited; }, reason),
                  c.end);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(visited, 0);
    }
}

// Any process may send to the receiver's port: only datagrams from the
// answering port count, and in them only the messages of the request.
TEST(LinuxNetlink, OnlyTheAnswersToTheRequestFromTheAnsweringPortAreTaken) {
    const DumpAnswers answers{7, 900, 0};
    struct Source {
        sa_family_t family;
        std::uint32_t port;
        socklen_t length;
        bool taken;
    };
    for (const Source& c : {Source{AF_NETLINK, 0, sizeof(sockaddr_nl), true},
                            Source{AF_NETLINK, 4242, sizeof(sockaddr_nl), false},
                            Source{AF_UNIX, 0, sizeof(sockaddr_nl), false}, Source{AF_NETLINK, 0, 0, false}}) {
        sockaddr_nl source{};
        source.nl_family = c.family;
        source.nl_pid = c.port;
        EXPECT_EQ(FromAnsweringPort(source, c.length, answers), c.taken) << c.family << " " << c.port << " " << c.length;
    }
    struct Header {
        std::uint32_t sequence;
        std::uint32_t port;
        bool taken;
    };
    for (const Header& c : {Header{7, 0, true}, Header{7, 900, true}, Header{7, 901, false}, Header{6, 0, false},
                            Header{8, 900, false}}) {
        nlmsghdr header{};
        header.nlmsg_seq = c.sequence;
        header.nlmsg_pid = c.port;
        EXPECT_EQ(AnswersRequest(header, answers), c.taken) << c.sequence << " " << c.port;
    }
}

// A datagram from another socket that mimics the answers, sequence number,
// port and all, and even ends the dump, is skipped; so is one too large for
// the buffer, which neither cuts the dump nor grows the buffer.
TEST(LinuxNetlink, DatagramsFromAnotherPortAreSkippedWhateverTheyHold) {
    DatagramKernel kernel;
    UserSocket stranger;
    std::vector<Message> spoofed = {LinkMessage(5, "spoofed"), Done(0)};
    for (Message& message : spoofed) reinterpret_cast<nlmsghdr*>(message.data())->nlmsg_pid = kernel.reader.port;
    kernel.SendFrom(stranger, spoofed, 3);
    kernel.SendFrom(stranger, {LargeLinkMessage(6, "large", 2 * DumpReceiver::kInitialCapacity)}, 3);
    kernel.Send({LinkMessage(2, "eth0")}, 3);
    kernel.SendFrom(stranger, spoofed, 3);
    kernel.Send({Done(0)}, 3);

    DumpReceiver receiver;
    KernelState state;
    std::string reason;
    const auto parse = [&](const nlmsghdr& header) {
        ParseKernelMessages({reinterpret_cast<const std::uint8_t*>(&header), header.nlmsg_len}, state);
    };
    EXPECT_EQ(receiver.Receive(kernel.Reader(), kernel.Answers(3), parse, reason), DumpEnd::kComplete) << reason;
    EXPECT_EQ(LinkNames(state), (Names{"eth0"}));
    EXPECT_EQ(receiver.Capacity(), DumpReceiver::kInitialCapacity);
}

}  // namespace
}  // namespace varnholt

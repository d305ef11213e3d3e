// The rtnetlink socket against the kernel, in a network namespace of the
// test's own (only its loopback link): datagrams that another socket sends
// to its port, dressed as the kernel's answers, are skipped. Needs root
// (a new namespace; sending to a process's rtnetlink port); skipped otherwise.
#include <gtest/gtest.h>

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "netlink_socket.h"

namespace varnholt {
namespace {

// A link message as the kernel would send it for the dump with `sequence`
// on port `port`, then the dump's end: what a forger sends.
std::vector<std::uint32_t> ForgedAnswer(std::uint32_t sequence, std::uint32_t port, int index) {
    std::vector<std::uint32_t> words(NLMSG_LENGTH(sizeof(ifinfomsg)) / 4 + NLMSG_LENGTH(sizeof(int)) / 4, 0);
    auto* link = reinterpret_cast<nlmsghdr*>(words.data());
    *link = nlmsghdr{NLMSG_LENGTH(sizeof(ifinfomsg)), RTM_NEWLINK, NLM_F_MULTI, sequence, port};
    static_cast<ifinfomsg*>(NLMSG_DATA(link))->ifi_index = index;
    auto* done = reinterpret_cast<nlmsghdr*>(words.data() + link->nlmsg_len / 4);
    *done = nlmsghdr{NLMSG_LENGTH(sizeof(int)), NLMSG_DONE, NLM_F_MULTI, sequence, port};
    return words;
}

// The indexes of the links that a link dump on `socket` hands on; `during`
// runs at the first message.
std::vector<int> DumpedIndexes(NetlinkSocket& socket, DumpEnd& end, const std::function<void()>& during = {}) {
    std::vector<int> indexes;
    ifinfomsg request{};
    std::string reason;
    end = socket.Dump({RTM_GETLINK, &request, sizeof request, RTEXT_FILTER_SKIP_STATS},
                      [&](const nlmsghdr& header) {
                          if (indexes.empty() && during) during();
                          if (header.nlmsg_type == RTM_NEWLINK) {
                              indexes.push_back(static_cast<const ifinfomsg*>(NLMSG_DATA(&header))->ifi_index);
                          }
                      },
                      reason);
    EXPECT_EQ(end, DumpEnd::kComplete) << reason;
    return indexes;
}

TEST(LinuxNetlinkSocket, AnswersForgedByAnotherSocketAreSkipped) {
    std::thread([] {
        // The namespace is this thread's alone; the kernel lists only its loopback.
        if (::unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "no network namespace of its own: " << std::strerror(errno);
        NetlinkSocket socket;
        std::string failure;
        ASSERT_TRUE(socket.Open(failure)) << failure;
        const int forger = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        ASSERT_GE(forger, 0) << std::strerror(errno);
        sockaddr_nl to{};
        to.nl_family = AF_NETLINK;
        to.nl_pid = socket.Port();
        // The socket's requests are numbered from 1: one forgery waits before
        // the first dump, another is sent for the second while the first runs.
        const auto forge = [&](std::uint32_t sequence) {
            const std::vector<std::uint32_t> answer = ForgedAnswer(sequence, socket.Port(), 77);
            const std::size_t size = answer.size() * 4;
            ASSERT_EQ(::sendto(forger, answer.data(), size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
                      static_cast<ssize_t>(size))
                << std::strerror(errno);
        };
        forge(1);
        DumpEnd end;
        EXPECT_EQ(DumpedIndexes(socket, end, [&] { forge(2); }), std::vector<int>{1});
        EXPECT_EQ(DumpedIndexes(socket, end), std::vector<int>{1});
        ::close(forger);
    }).join();
}

}  // namespace
}  // namespace varnholt

// One netlink dump: its request, how it ended, the channel that carries it,
// and the policy of asking again when the kernel interrupts or a batch does
// not fit the receive buffer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct nlmsghdr;

namespace varnholt {

// One dump request as it goes to the kernel: a header of `size` bytes, then
// IFLA_EXT_MASK `extMask` when that is not zero.
struct DumpRequest {
    int type = 0;  // RTM_GETLINK, RTM_GETADDR, RTM_GETROUTE, RTM_GETNEXTHOP
    const void* header = nullptr;
    std::size_t size = 0;
    std::uint32_t extMask = 0;
};

// How a dump ended. kInterrupted: every message was read and handed on, but
// the kernel flagged the dump (NLM_F_DUMP_INTR) because its tables changed
// meanwhile, so the messages may miss or repeat an entry. kTruncated: a
// batch was larger than the receive buffer and its messages were lost; the
// rest of the dump is left unread and the buffer now fits that batch, so
// the dump is to be asked again on a new socket.
enum class DumpEnd { kComplete, kInterrupted, kTruncated, kFailed };

using MessageVisitor = std::function<void(const nlmsghdr&)>;

// Sends `request` and hands every answer to `visit`. Unless the dump is
// complete, `reason` says what went wrong.
using DumpChannel = std::function<DumpEnd(const DumpRequest& request, const MessageVisitor& visit,
                                          std::string& reason)>;

// Waits before an interrupted dump is asked again.
using RetryPause = std::function<void(std::chrono::milliseconds)>;

// The pauses before dumps are asked again, for one read of all dumps: twice
// as long each time, so that a burst of changes can pass, within a budget
// of a fraction of a second.
class RetryBudget {
public:
    static constexpr std::chrono::milliseconds kFirstPause{2};
    static constexpr std::chrono::milliseconds kBudget{200};

    explicit RetryBudget(const RetryPause& pause) : pause_(pause) {}

    // Pauses and returns true when another try fits in the budget.
    bool PauseBeforeRetry();

private:
    const RetryPause& pause_;
    std::chrono::milliseconds next_ = kFirstPause;
    std::chrono::milliseconds spent_{0};
};

// One dump of one table, what it is called in a failure, how to clear what
// an interrupted try left behind, and what parses its messages.
struct TableDump {
    DumpRequest request;
    const char* what;
    std::function<void()> clear;
    MessageVisitor parse;
};

// Dumps one table, again while the kernel interrupts the dump and the budget
// lasts (then the last interrupted dump's messages stand, as `ip` prints
// them), and again when a batch did not fit the receive buffer, a few times.
// False, with `failure` set, when the dump fails.
bool DumpTable(const DumpChannel& channel, RetryBudget& retry, const TableDump& table, std::string& failure);

}  // namespace varnholt

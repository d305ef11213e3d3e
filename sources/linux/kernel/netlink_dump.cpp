#include "sources/linux/kernel/netlink_dump.h"

namespace varnholt {
namespace {

// How often a dump is asked again because a batch did not fit the receive
// buffer, which then grows to fit it.
constexpr int kMaxTruncatedTries = 4;

}  // namespace

bool RetryBudget::PauseBeforeRetry() {
    if (spent_ + next_ > kBudget) return false;
    pause_(next_);
    spent_ += next_;
    next_ *= 2;
    return true;
}

bool DumpTable(const DumpChannel& channel, RetryBudget& retry, const TableDump& table, std::string& failure) {
    int truncated = 0;
    for (;;) {
        std::string reason;
        const DumpEnd end = channel(table.request, table.parse, reason);
        if (end == DumpEnd::kComplete) return true;
        if (end == DumpEnd::kInterrupted) {
            if (!retry.PauseBeforeRetry()) return true;
            table.clear();
            continue;
        }
        // The receive buffer has grown to the batch that did not fit; only a
        // still larger batch at the next try cuts it again.
        if (end == DumpEnd::kTruncated && ++truncated < kMaxTruncatedTries) {
            table.clear();
            continue;
        }
        failure = std::string("cannot read ") + table.what + " from the kernel (netlink): " + reason;
        return false;
    }
}

}  // namespace varnholt

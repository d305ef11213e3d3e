// Whether the per-link state files under run/ that are named by interface
// index (systemd-networkd's leases, NetworkManager's devices,
// systemd-resolved's links, udev's records) are read: they describe the
// links of the network namespace the network managers run in.
#pragma once

#include <functional>
#include <optional>
#include <utility>

namespace varnholt {

enum class IndexedFiles { kRead, kIgnore };

// Which of the two holds, settled when a file named by index first asks:
// finding out looks at proc (four lookups there), which a system with no
// such file for any link need not pay for. A copy keeps what was settled
// before it was made and settles on its own after. For one thread.
class IndexedFilesRule {
public:
    // A rule that is settled already; an IndexedFiles stands for one.
    IndexedFilesRule(IndexedFiles settled) : settled_(settled) {}
    // A rule that `settle` (a callable) settles at the first question.
    explicit IndexedFilesRule(std::function<IndexedFiles()> settle) : settle_(std::move(settle)) {}

    bool Read() const {
        if (!settled_) settled_ = settle_();
        return *settled_ == IndexedFiles::kRead;
    }

private:
    std::function<IndexedFiles()> settle_;
    mutable std::optional<IndexedFiles> settled_;
};

}  // namespace varnholt

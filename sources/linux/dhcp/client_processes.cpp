/*
 * Finds out which DHCP clients may be at work, asking the cheapest source first. AnyLinkInQuestion
 * tells from links, addresses and candidates already at hand whether a link is still unexplained.
 * The DhcpClientProcesses answers are worked out at the first call and kept in the object, with a
 * file check ahead of the bus or the socket list.
 */
#include "sources/linux/dhcp/client_processes.h"

#include <algorithm>


namespace varnholt {
namespace {

constexpr std::uint32_t kRootUid = 0;

bool AnyExists(const RootFiles& files, std::initializer_list<const char*> paths) {
    return std::any_of(paths.begin(), paths.end(),
                       [&](const char* path) { return files.ModifiedSeconds(path).has_value(); });
}

}  // namespace

bool AnyLinkInQuestion(const std::vector<KernelLink>& links, const std::vector<KernelAddress>& addresses,
                       const LeaseCandidates& candidates) {
    std::vector<std::uint32_t> leased;
    for (const KernelAddress& address : addresses) {
        if (address.finiteLifetime) leased.push_back(address.index);
    }
    std::sort(leased.begin(), leased.end());
    return std::any_of(links.begin(), links.end(), [&](const KernelLink& link) {
        // A link is in question when it has no address of finite lifetime and its candidate is not
        // enabled; one such link is enough.
        return !std::binary_search(leased.begin(), leased.end(), link.index) && !candidates.For(link.index).enabled;
    });
}

bool DhcpClientProcesses::ConnmanRuns() {
    // The bus is asked only where ConnMan's folder exists; a "no" is kept like a "yes".
    if (!connman_) connman_ = AnyExists(files_, {"var/lib/connman"}) && bus_.OwnedBy("net.connman", {kRootUid});
    return *connman_;
}

const std::vector<std::uint32_t>& DhcpClientProcesses::RootDhcpSocketLinks() {
    if (socketLinks_) return *socketLinks_;
    // Set before the early return, so that an empty answer is remembered too.
    socketLinks_.emplace();
    if (!AnyExists(files_, {"etc/udhcpc/default.script", "usr/share/udhcpc/default.script"})) return *socketLinks_;
    for (const DhcpClientSocket& socket : sockets_().value_or(std::vector<DhcpClientSocket>{})) {
        if (socket.uid == kRootUid) socketLinks_->push_back(socket.index);
    }
    std::sort(socketLinks_->begin(), socketLinks_->end());
    // unique drops only neighbours, hence the sort: 3, 2, 3 becomes 2, 3.
    socketLinks_->erase(std::unique(socketLinks_->begin(), socketLinks_->end()), socketLinks_->end());
    return *socketLinks_;
}

}  // namespace varnholt

/*
 * Finds a user's id by scanning the passwd text line by line; the first matching line with a valid
 * number wins.
 */
#include "sources/linux/system/users.h"

namespace varnholt {

std::optional<uid_t> SystemUserId(const RootFiles& files, std::string_view name) {
    const auto passwd = files.Read("etc/passwd");
    if (!passwd || name.empty()) return std::nullopt;
    std::optional<uid_t> uid;
    ForEachLine(*passwd, [&](std::string_view line) {
        // The colon must follow the name directly, so "dhcp" does not match "dhcpcd:x:100:".
        if (uid || line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':') {
            return;
        }
        line.remove_prefix(name.size() + 1);
        const std::size_t password = line.find(':');
        if (password == std::string_view::npos) return;
        line.remove_prefix(password + 1);
        uid = DecimalText<uid_t>(line.substr(0, line.find(':')));
    });
    return uid;
}

}  // namespace varnholt

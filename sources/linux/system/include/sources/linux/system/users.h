// The system's users, as etc/passwd below the root names them: some
// services run as a user of their own, not as root.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>

#include "sources/linux/system/files.h"

namespace varnholt {

// The user id of the user `name` in etc/passwd ("name:x:UID:..."), or
// nothing when it names none.
std::optional<uid_t> SystemUserId(const RootFiles& files, std::string_view name);

}  // namespace varnholt

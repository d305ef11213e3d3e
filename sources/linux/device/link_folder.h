// The folder of a link in sys/class/net, which its name names.
#pragma once

#include <string_view>

namespace varnholt {

// Whether `name` can name a link's folder of sys/class/net: names come from
// the kernel, but "", "." or "..", a '/' or a NUL must not lead the paths
// built from them elsewhere.
inline bool IsLinkFolderName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace varnholt

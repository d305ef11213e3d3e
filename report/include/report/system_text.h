// The record fields' text in UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace varnholt {

#ifdef _WIN32
// The IP Helper records hold text in the system's ANSI code page.
std::string SystemTextAsUtf8(std::string_view text);
#else
// The Linux source hands over the system's names as they are: UTF-8, or
// bytes that whoever writes them out has to make valid.
inline std::string_view SystemTextAsUtf8(std::string_view text) { return text; }
#endif

}  // namespace varnholt

// The application's default title, the caption of its error boxes.
#pragma once

#include <string>

namespace ui {

// The executable's file name without its folder, cut before its first
// period, every character after the first in lower case.
std::string ApplicationTitleFromPath(const std::string& executablePath);

}  // namespace ui

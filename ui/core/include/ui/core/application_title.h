// The application's default title, the caption of its error boxes.
#pragma once

#include <functional>
#include <string>

namespace ui {

// Lower-cases 8-bit text as the platform does in its code page.
using LowerCaseRule = std::function<std::string(std::string)>;

// Lower-cases the letters A to Z only: the rule where the platform has no
// code page of its own for file names.
std::string AsciiLowerCase(std::string text);

// The executable's file name without its folder, cut before its first
// period, every character after the first lower-cased by `lowerCase`.
std::string ApplicationTitleFromPath(const std::string& executablePath,
                                     const LowerCaseRule& lowerCase = AsciiLowerCase);

}  // namespace ui

// Small rules of the class library that do not depend on the platform.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

// The application's default title: the executable's file name without its
// folder, cut before its first period, every character after the first in
// lower case.
std::string ApplicationTitleFromPath(const std::string& executablePath);

// The text that the exception display shows for `message`: a period is
// appended when the last character sorts after the period.
std::string ExceptionDisplayText(const std::string& message);

// The message for a thrown object that is not an Exception.
std::string ExternalExceptionMessage(std::uint32_t code);

// Platform codes given to thrown objects that are not Exceptions: running
// out of memory, and anything else.
constexpr std::uint32_t kOutOfMemoryCode = 0xC0000017u;
constexpr std::uint32_t kForeignExceptionCode = 0xE06D7363u;

// value * numerator / denominator, rounded to the nearest whole number
// (halves away from zero).
int MulDiv(int value, int numerator, int denominator);

}  // namespace ui

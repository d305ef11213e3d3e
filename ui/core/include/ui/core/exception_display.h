// What the exception display shows for a failure.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

// The text that the exception display shows for `message`: a period is
// appended when the last character sorts after the period.
std::string ExceptionDisplayText(const std::string& message);

// The message for a thrown object that is not an Exception.
std::string ExternalExceptionMessage(std::uint32_t code);

// Platform codes given to thrown objects that are not Exceptions: running
// out of memory, and anything else.
constexpr std::uint32_t kOutOfMemoryCode = 0xC0000017u;
constexpr std::uint32_t kForeignExceptionCode = 0xE06D7363u;

}  // namespace ui

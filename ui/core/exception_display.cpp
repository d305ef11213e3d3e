/*
 * Words the texts of the error display, from an exception's message or from the bare code of a
 * foreign exception.
 */
#include "ui/core/exception_display.h"

#include <cstdio>

namespace ui {

std::string ExceptionDisplayText(const std::string& message) {
    // "Done" becomes "Done.", while "Done!" stays, because '!' sorts before the period. An empty
    // message stays empty.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + '.';
    return message;
}

std::string ExternalExceptionMessage(std::uint32_t code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(code));
    return std::string("External exception ") + hex;
}

}  // namespace ui

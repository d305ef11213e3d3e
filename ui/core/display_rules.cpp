/*
 * Holds small functions without shared state that work out titles, message texts and rounded
 * scaling from their arguments alone.
 */
#include "ui/core/display_rules.h"

#include <cstdio>
#include <cstdlib>

namespace ui {

std::string ApplicationTitleFromPath(const std::string& executablePath) {
    const std::size_t slash = executablePath.find_last_of("\\/");
    std::string title = executablePath.substr(slash == std::string::npos ? 0 : slash + 1);
    title = title.substr(0, title.find('.'));
    // Starting at 1 keeps the first character as it is, and only A to Z change: "MYAPP" becomes
    // "Myapp".
    for (std::size_t i = 1; i < title.size(); ++i) {
        if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] - 'A' + 'a');
    }
    return title;
}

std::string ExceptionDisplayText(const std::string& message) {
    // The cast makes bytes from 0x80 up, such as the end of a UTF-8 letter, sort after the period
    // even where char is signed.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + '.';
    return message;
}

std::string ExternalExceptionMessage(std::uint32_t code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(code));
    return std::string("External exception ") + hex;
}

// The denominator must not be zero and the result must fit an int. Half the divisor is added to
// the magnitude and the sign is put back last, so 7 * 3 / 2 is (21 + 1) / 2 = 11 and -7 * 3 / 2 is
// -11.
int MulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = std::llabs(static_cast<long long>(denominator)) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(denominator));
    return static_cast<int>(negative ? -magnitude : magnitude);
}

}  // namespace ui

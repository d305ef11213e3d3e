/*
 * Scales one integer by a ratio, going through 64-bit arithmetic so that only the final quotient
 * has to fit an int.
 */
#include "ui/core/layout_scaling.h"

#include <climits>
#include <cstdlib>

namespace ui {

int MulDiv(int value, int numerator, int denominator) {
    if (denominator == 0) return -1;
    // |INT_MIN * INT_MIN| is 2^62: the product fits in 64 bits.
    const long long product = static_cast<long long>(value) * numerator;
    // Half the divisor is added before the truncating division: 7 * 3 / 2 gives (21 + 1) / 2 = 11.
    const long long half = std::llabs(static_cast<long long>(denominator)) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(denominator));
    const long long result = negative ? -magnitude : magnitude;
    if (result < INT_MIN || result > INT_MAX) return -1;
    return static_cast<int>(result);
}

}  // namespace ui

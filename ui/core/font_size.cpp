/*
 * Converts a font height in pixels, of either sign, to a size in finer units, held within the
 * range of int.
 */
#include "ui/core/font_size.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace ui {

int FontSizeInUnits(int height, int unitsPerPixel) {
    if (unitsPerPixel < 1) return 0;
    // The height is widened before its sign is dropped, because INT_MIN has no positive
    // counterpart in int.
    const long long pixels = std::min(std::llabs(static_cast<long long>(height)), static_cast<long long>(kMaxFontPixels));
    return static_cast<int>(std::min(pixels * unitsPerPixel, static_cast<long long>(INT_MAX)));
}

}  // namespace ui

// The arithmetic of font sizes, shared by the backends.
#pragma once

namespace ui {

// A form description's font height (TFont::Height) lies within this many
// pixels of zero: far more than any form needs.
constexpr int kMaxDescriptionFontHeight = 1000;

// The largest character size, in pixels, handed to a platform. A
// description's height scaled to a very dense screen, or over a very small
// PixelsPerInch, is cut to it.
constexpr int kMaxFontPixels = 65536;

// The character size of a font of `height` (TFont::Height: its magnitude in
// pixels; the sign tells only whether leading is included) in units of
// 1/`unitsPerPixel` pixel (1 for pixels, PANGO_SCALE for Pango): at most
// kMaxFontPixels pixels, and at most INT_MAX units. Never overflows, INT_MIN
// included; 0 for a `unitsPerPixel` below 1.
int FontSizeInUnits(int height, int unitsPerPixel);

}  // namespace ui

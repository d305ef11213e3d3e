// Arithmetic of layout scaling.
#pragma once

namespace ui {

// value * numerator / denominator, rounded to the nearest whole number
// (halves away from zero); -1 for a zero denominator or a result beyond
// int, as Windows' MulDiv.
int MulDiv(int value, int numerator, int denominator);

}  // namespace ui

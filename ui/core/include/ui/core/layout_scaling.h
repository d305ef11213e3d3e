// Arithmetic of layout scaling.
#pragma once

namespace ui {

// value * numerator / denominator, rounded to the nearest whole number
// (halves away from zero).
int MulDiv(int value, int numerator, int denominator);

}  // namespace ui

// Text handed from the class library to GTK.
#pragma once

#include <string>
#include <string_view>

#include "base/safe_text.h"

namespace ui::gtk {

// GTK takes only valid UTF-8 without NUL: the program's one rule for that
// (base/safe_text.h) gives it. Valid UTF-8 is returned unchanged; otherwise
// every ill-formed part, and every NUL, becomes U+FFFD, so no byte is
// dropped silently and the rest keeps its meaning. The report's text is
// valid UTF-8 already; this guards every other text the window is given.
using varnholt::ValidUtf8;

// The family list of a font named `name` for Pango and CSS: that font, and
// the system's sans-serif where it is missing.
std::string FontFamilies(const std::string& name);

}  // namespace ui::gtk

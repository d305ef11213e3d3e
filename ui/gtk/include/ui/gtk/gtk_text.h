// Text handed from the class library to GTK.
#pragma once

#include <string>
#include <string_view>

namespace ui::gtk {

// GTK takes only valid UTF-8. Valid UTF-8 is returned unchanged; otherwise
// every byte that is not part of a valid sequence, and every NUL, becomes
// U+FFFD, so no byte is dropped silently and the rest keeps its meaning.
// The result points into `text` when it was valid, otherwise into `storage`.
std::string_view ValidUtf8(std::string_view text, std::string& storage);

// The family list of a font named `name` for Pango and CSS: that font, and
// the system's sans-serif where it is missing.
std::string FontFamilies(const std::string& name);

}  // namespace ui::gtk

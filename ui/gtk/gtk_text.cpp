/*
 * Appends the generic fallback: "Arial" gives "Arial,sans-serif", empty gives "sans-serif".
 */
#include "ui/gtk/gtk_text.h"

namespace ui::gtk {

std::string FontFamilies(const std::string& name) {
    return name.empty() ? std::string("sans-serif") : name + ",sans-serif";
}

}  // namespace ui::gtk

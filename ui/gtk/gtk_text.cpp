#include "ui/gtk/gtk_text.h"

#include <glib.h>

namespace ui::gtk {

std::string_view ValidUtf8(std::string_view text, std::string& storage) {
    // g_utf8_validate_len fails on NUL too, which GTK's text functions would
    // take as the end of the text.
    if (g_utf8_validate_len(text.data(), text.size(), nullptr)) return text;
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    storage.assign(valid);
    g_free(valid);
    return storage;
}

std::string FontFamilies(const std::string& name) {
    return name.empty() ? std::string("sans-serif") : name + ",sans-serif";
}

}  // namespace ui::gtk

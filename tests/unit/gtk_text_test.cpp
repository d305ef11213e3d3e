// Text handed to GTK: valid UTF-8 passes unchanged, every ill-formed part
// and every NUL becomes U+FFFD.
#include <gtest/gtest.h>

#include <string>

#include "ui/gtk/gtk_text.h"

namespace {

TEST(GtkText, InvalidBytesBecomeReplacementCharacters) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {"Description=Intel(R) Ethernet\n", "Description=Intel(R) Ethernet\n"},
        {"Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 \xE2\x82\xAC"},            // valid: unchanged
        {"Caf\xE9!", "Caf\xEF\xBF\xBD!"},                                      // Latin-1 byte
        {"\xC3", "\xEF\xBF\xBD"},                                              // cut-off sequence
        {"\xE2\x82x", "\xEF\xBF\xBDx"},                                        // cut three-byte sequence: one mark
        {"a\xFF\xFE" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},                    // one mark per byte
        {std::string("x\0y", 3), "x\xEF\xBF\xBDy"},                            // NUL
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string storage;
        EXPECT_EQ(std::string(ui::gtk::ValidUtf8(c.in, storage)), c.out);
        if (c.in == c.out) {
            EXPECT_TRUE(storage.empty());  // valid text is not copied
        }
    }
}

}  // namespace

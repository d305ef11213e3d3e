/*
 * Derives an application's title from the path of its executable. The caller passes in the
 * lower-casing rule, and Backend::LowerCase here supplies the ASCII one.
 */
#include "ui/core/application_title.h"

#include "ui/core/backend.h"

namespace ui {

std::string AsciiLowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Both kinds of slash end a folder: "C:\Tools\MYAPP.v2.exe" gives "MYAPP" and then "Myapp". A
// title of one character or none is returned before lowerCase is called.
std::string ApplicationTitleFromPath(const std::string& executablePath, const LowerCaseRule& lowerCase) {
    const std::size_t slash = executablePath.find_last_of("\\/");
    std::string title = executablePath.substr(slash == std::string::npos ? 0 : slash + 1);
    title = title.substr(0, title.find('.'));
    if (title.size() <= 1) return title;
    return title.front() + lowerCase(title.substr(1));
}

std::string Backend::LowerCase(std::string text) { return AsciiLowerCase(std::move(text)); }

}  // namespace ui

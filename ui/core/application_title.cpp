#include "ui/core/application_title.h"

namespace ui {

std::string ApplicationTitleFromPath(const std::string& executablePath) {
    const std::size_t slash = executablePath.find_last_of("\\/");
    std::string title = executablePath.substr(slash == std::string::npos ? 0 : slash + 1);
    title = title.substr(0, title.find('.'));
    for (std::size_t i = 1; i < title.size(); ++i) {
        if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] - 'A' + 'a');
    }
    return title;
}

}  // namespace ui

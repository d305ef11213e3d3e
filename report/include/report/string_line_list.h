// A line list held in memory, for the command-line report and for tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/line_list.h"

namespace varnholt {

class StringLineList : public LineList {
public:
    void Clear() override { lines_.clear(); }
    void Append(std::string line) override { lines_.push_back(std::move(line)); }
    const std::vector<std::string>& Lines() const { return lines_; }

    // The lines as one text, each followed by `lineBreak`.
    std::string Text(std::string_view lineBreak) const {
        std::size_t size = 0;
        for (const auto& line : lines_) size += line.size() + lineBreak.size();
        std::string text;
        text.reserve(size);
        for (const auto& line : lines_) text.append(line).append(lineBreak);
        return text;
    }

private:
    std::vector<std::string> lines_;
};

}  // namespace varnholt

// A line list held in memory, for the command-line report and for tests.
#pragma once

#include <string>
#include <vector>

#include "report/line_list.h"

namespace varnholt {

class StringLineList : public LineList {
public:
    void Clear() override { lines_.clear(); }
    void Append(std::string line) override { lines_.push_back(std::move(line)); }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

}  // namespace varnholt

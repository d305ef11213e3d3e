// The text report read back as blocks, one an adapter.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace varnholt::testing {

using Lines = std::vector<std::string>;

// One adapter's block: label -> its values in order.
using Block = std::map<std::string, Lines>;

// The report's blocks in order, each with its adapter's name.
std::vector<std::pair<std::string, Block>> Blocks(const Lines& report);

}  // namespace varnholt::testing

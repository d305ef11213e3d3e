/*
 * Sorts label=value lines into one map a block, closing a block at each empty line.
 */
#include "support/report_blocks.h"

namespace varnholt::testing {

std::vector<std::pair<std::string, Block>> Blocks(const Lines& report) {
    std::vector<std::pair<std::string, Block>> blocks;
    Block current;
    for (const std::string& line : report) {
        if (line.empty()) {
            // at(0) throws when the block had no AdapterName line, as with two empty lines in a
            // row. Lines after the last empty one are dropped.
            blocks.emplace_back(current["AdapterName"].at(0), current);
            current.clear();
            continue;
        }
        const std::size_t equals = line.find('=');
        current[line.substr(0, equals)].push_back(line.substr(equals + 1));
    }
    return blocks;
}

}  // namespace varnholt::testing

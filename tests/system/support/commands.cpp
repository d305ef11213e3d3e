/*
 * Wraps popen and file streams so that commands and files come back as plain strings.
 */
#include "support/commands.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace varnholt::testing {

std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so each one closes the text, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

CommandResult Run(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    // Without a pipe the result keeps status -1 and an empty output.
    if (pipe == nullptr) return result;
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, got);
    // This is a wait status, not an exit code: exit 1 arrives as 256, so compare it with 0.
    result.status = ::pclose(pipe);
    return result;
}

bool HasProgram(const std::string& name) { return Run("command -v " + name).status == 0; }

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Flushing first brings write errors to light; a failed open gives false too.
    return static_cast<bool>(file.flush());
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

}  // namespace varnholt::testing

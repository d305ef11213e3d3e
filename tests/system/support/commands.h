// Shell commands for the system tests: run one, quote a word for it, and the
// small file and text helpers their checks need.
#pragma once

#include <string>
#include <vector>

namespace varnholt::testing {

struct CommandResult {
    int status = -1;  // as pclose gives it: 0 when the command succeeded
    std::string output;  // standard output and standard error together
};

// A word for the shell, whatever it holds (build folders may have blanks).
std::string Quoted(const std::string& word);

// Runs `command` with sh and waits for it.
CommandResult Run(const std::string& command);

bool HasProgram(const std::string& name);

// The whole file, or an empty text when it cannot be read.
std::string ReadText(const std::string& path);
// Writes `text` to `path`, replacing the file; false when it cannot.
bool WriteText(const std::string& path, const std::string& text);

// The lines of `text`; a last line without a line break is left out.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace varnholt::testing

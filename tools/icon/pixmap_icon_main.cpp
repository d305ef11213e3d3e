// pixmap-icon: turns the icon's text pixel map into a .ico and PNG files.
//
//   pixmap-icon MAP [--ico FILE] [--png SIZE FILE]...
//
// Output folders must exist. Exits 1 with "file:line: message" on a
// malformed map.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "icon/pixmap_icon.h"

namespace {

using varnholt::icon::Pixmap;

struct Output {
    int size = 0;  // 0: the .ico
    std::string path;
};

// Exits with 2, so a script can tell a bad command line from the 1 that main returns when the map
// or an output file fails.
[[noreturn]] void Usage(const std::string& problem) {
    std::cerr << "pixmap-icon: " << problem << "\n"
              << "usage: pixmap-icon MAP [--ico FILE] [--png SIZE FILE]...\n";
    std::exit(2);
}

int ParseSize(const std::string& text) {
    char* end = nullptr;
    const long size = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "64px" leaves end on the "p" and is
    // refused. A number too large for long comes back as LONG_MAX and fails the upper bound. The
    // lower bound keeps 0 free, which Output reserves for the .ico.
    if (text.empty() || *end != '\0' || size < 1 || size > 1024) Usage("bad PNG size '" + text + "'");
    return static_cast<int>(size);
}

void Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the last buffered bytes, so a write that fails only then still shows in the
    // stream state tested next. A file that could not be opened ends up in the same test.
    out.close();
    if (!out) {
        // A file cut short must not pass for a finished icon.
        std::remove(path.c_str());
        throw std::runtime_error(path + ": cannot write the file");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string mapPath;
    std::vector<Output> outputs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An option without its full number of values matches neither of the first two branches
        // and is reported below as an unexpected argument.
        if (args[i] == "--ico" && i + 1 < args.size()) {
            outputs.push_back({0, args[++i]});
        } else if (args[i] == "--png" && i + 2 < args.size()) {
            const int size = ParseSize(args[++i]);
            outputs.push_back({size, args[++i]});
        } else if (args[i].rfind("--", 0) == 0 || !mapPath.empty()) {
            Usage("unexpected argument '" + args[i] + "'");
        } else {
            mapPath = args[i];
        }
    }
    if (mapPath.empty()) Usage("no map file given");

    try {
        const Pixmap pixmap = varnholt::icon::ReadPixmap(mapPath);
        // Files are written in command-line order, and a failure stops the loop but leaves the
        // earlier ones in place.
        for (const Output& output : outputs) {
            Write(output.path, output.size == 0
                                   ? varnholt::icon::EncodeIco(pixmap)
                                   : varnholt::icon::EncodePng(pixmap, output.size, output.size));
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}

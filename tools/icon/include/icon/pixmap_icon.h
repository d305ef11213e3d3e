// The application icon's text pixel map, and its encoding as a Windows .ico
// and as PNG files. Host-side build tool code: C++17, standard library only.
//
// The map is line based; '#' starts a comment line in the header part:
//
//   size 32 32                       width and height, 1 to 256
//   colour .  transparent            one character per pixel ...
//   colour B  #0000FF  blue          ... its colour (the name is a comment)
//   pixels                           every line after this one is a row
//   ....BBBB....
//
// The palette is the distinct colours of the colour lines, in order, at
// most 16 of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "icon/png_writer.h"

namespace varnholt::icon {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

inline bool operator==(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
inline bool operator!=(Rgb a, Rgb b) { return !(a == b); }

inline constexpr int kTransparent = -1;
inline constexpr std::size_t kMaxColours = 16;

struct Pixmap {
    int width = 0;
    int height = 0;
    std::vector<Rgb> palette;  // at most kMaxColours entries
    std::vector<int> pixels;   // rows from the top; a palette index or kTransparent

    int At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A malformed map; what() reads "file:line: message".
class MapError : public std::runtime_error {
public:
    MapError(const std::string& file, int line, const std::string& message);
};

// Throws MapError; fileName only names the map in messages.
Pixmap ParsePixmap(std::string_view text, const std::string& fileName);
// Throws MapError, or std::runtime_error when the file cannot be read.
Pixmap ReadPixmap(const std::string& path);

// An .ico holding one 4-bit image with a 16-entry palette and a 1-bit mask.
std::vector<std::uint8_t> EncodeIco(const Pixmap& pixmap);

// An 8-bit RGBA PNG of the map scaled to width x height by nearest
// neighbour, uncompressed.
std::vector<std::uint8_t> EncodePng(const Pixmap& pixmap, int width, int height);

using png::Adler32;
using png::Crc32;

}  // namespace varnholt::icon

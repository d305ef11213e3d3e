/*
 * Reads a text pixel map into a palette image and encodes that image as an .ico or a PNG. The
 * parser takes the header lines up to 'pixels', then turns each row into palette indices through
 * the legend, and stops at the first error with a MapError naming the line. The encoders check
 * nothing themselves: they rely on a parsed map having exactly width * height pixels, each one
 * transparent or an index into a palette of at most 16 colours.
 */
#include "icon/pixmap_icon.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <sstream>

namespace varnholt::icon {

MapError::MapError(const std::string& file, int line, const std::string& message)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + message) {}

namespace {

// Splits at blanks and tabs and never returns an empty word. The words are views into `line`, so
// they are valid only as long as its text.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (true) {
        pos = line.find_first_not_of(" \t", pos);
        if (pos == std::string_view::npos) return words;
        // At the end of the line the search gives npos, which min turns into the line's length.
        const std::size_t end = std::min(line.find_first_of(" \t", pos), line.size());
        words.push_back(line.substr(pos, end - pos));
        pos = end;
    }
}

bool ParseHexColour(std::string_view word, Rgb& colour) {
    if (word.size() != 7 || word[0] != '#') return false;
    std::uint8_t bytes[3];
    for (int i = 0; i < 3; ++i) {
        int value = 0;
        for (const char c : word.substr(1 + i * 2, 2)) {
            // Setting bit 0x20 lowers 'A' to 'F' and leaves the digits unchanged, so one lookup
            // serves both cases. "FF" becomes 15 * 16 + 15 = 255.
            const auto digit = std::string_view("0123456789abcdef").find(static_cast<char>(c | 0x20));
            if (digit == std::string_view::npos) return false;
            value = value * 16 + static_cast<int>(digit);
        }
        bytes[i] = static_cast<std::uint8_t>(value);
    }
    // Written only once all six digits are valid, so a failed call leaves `colour` alone.
    colour = {bytes[0], bytes[1], bytes[2]};
    return true;
}

bool ParseDimension(std::string_view word, int& value) {
    // At most three digits keeps the value below 1000, so the sum cannot overflow before the range
    // is checked.
    if (word.empty() || word.size() > 3) return false;
    value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 256;
}

std::string Quoted(char c) { return std::string("'") + c + "'"; }

// Serves for one Parse call, because the results build up in its members. It keeps views into the
// text, which must outlive it.
class Parser {
public:
    Parser(std::string_view text, const std::string& fileName) : file_(fileName) {
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(pos, end - pos);
            // Trims blanks and the '\r' of Windows line ends. For pixel rows this means that a
            // blank cannot stand for a pixel at the end of a row.
            const std::size_t last = line.find_last_not_of(" \t\r");
            lines_.push_back(line.substr(0, last == std::string_view::npos ? 0 : last + 1));
            // Steps over the line break; a final one adds no empty line, because the loop ends
            // when `pos` reaches the size.
            pos = end + 1;
        }
    }

    Pixmap Parse() {
        std::size_t i = 0;
        for (; i < lines_.size(); ++i) {
            const auto words = Words(lines_[i]);
            // Comments are recognised only in this loop. After 'pixels' a '#' is an ordinary pixel
            // character that needs a colour line.
            if (words.empty() || words[0][0] == '#') continue;
            if (words[0] == "pixels") break;
            if (words[0] == "size") {
                Size(words, LineNumber(i));
            } else if (words[0] == "colour") {
                Colour(words, LineNumber(i));
            } else {
                Fail(LineNumber(i), "unknown keyword '" + std::string(words[0]) +
                                        "' (expected size, colour or pixels)");
            }
        }
        if (i == lines_.size()) Fail(std::max(1, static_cast<int>(lines_.size())), "no 'pixels' line");
        if (pixmap_.width == 0) Fail(LineNumber(i), "'pixels' before any 'size' line");
        Rows(i);
        return pixmap_;
    }

private:
    int LineNumber(std::size_t index) const { return static_cast<int>(index) + 1; }

    [[noreturn]] void Fail(int line, const std::string& message) const {
        throw MapError(file_, line, message);
    }

    void Size(const std::vector<std::string_view>& words, int line) {
        // A width of 0 means that no size line was seen; ParseDimension accepts nothing below 1,
        // so the two cannot be confused.
        if (pixmap_.width != 0) Fail(line, "a second 'size' line");
        // The word count is tested first, because words[1] and words[2] exist only when it is
        // right.
        if (words.size() != 3 || !ParseDimension(words[1], pixmap_.width) ||
            !ParseDimension(words[2], pixmap_.height)) {
            Fail(line, "expected 'size WIDTH HEIGHT', each 1 to 256");
        }
    }

    void Colour(const std::vector<std::string_view>& words, int line) {
        if (words.size() < 3 || words[1].size() != 1) {
            Fail(line, "expected 'colour CHARACTER #RRGGBB [name]' or 'colour CHARACTER transparent'");
        }
        const char c = words[1][0];
        if (legend_.count(c) != 0) Fail(line, "character " + Quoted(c) + " is already defined");
        if (words[2] == "transparent") {
            if (words.size() != 3) Fail(line, "nothing may follow 'transparent'");
            legend_[c] = kTransparent;
            return;
        }
        Rgb colour;
        if (!ParseHexColour(words[2], colour)) {
            Fail(line, "'" + std::string(words[2]) + "' is not a colour: expected #RRGGBB or transparent");
        }
        auto& palette = pixmap_.palette;
        // Characters with the same colour share one palette entry, so the limit counts distinct
        // colours, not colour lines.
        auto found = std::find(palette.begin(), palette.end(), colour);
        if (found == palette.end()) {
            if (palette.size() == kMaxColours) {
                Fail(line, "more than " + std::to_string(kMaxColours) + " colours: " +
                               std::string(words[2]) + " would be colour " +
                               std::to_string(kMaxColours + 1));
            }
            found = palette.insert(palette.end(), colour);
        }
        // Entries are only ever appended, so indices given out earlier stay right.
        legend_[c] = static_cast<int>(found - palette.begin());
    }

    void Rows(std::size_t pixelsLine) {
        // Empty lines after the last row are dropped and not counted as rows; an empty line
        // between rows stays and fails the width check.
        std::size_t end = lines_.size();
        while (end > pixelsLine + 1 && lines_[end - 1].empty()) --end;
        const int height = static_cast<int>(end - pixelsLine - 1);
        for (int y = 0; y < height; ++y) {
            const std::size_t index = pixelsLine + 1 + y;
            const int line = LineNumber(index);
            const std::string_view row = lines_[index];
            // Tested before the width, so a surplus line is reported as one row too many, whatever
            // its length.
            if (y == pixmap_.height) {
                Fail(line, "too many rows: expected " + std::to_string(pixmap_.height));
            }
            if (static_cast<int>(row.size()) != pixmap_.width) {
                Fail(line, "row " + std::to_string(y + 1) + " is " + std::to_string(row.size()) +
                               " pixels wide, expected " + std::to_string(pixmap_.width));
            }
            for (std::size_t x = 0; x < row.size(); ++x) {
                const auto found = legend_.find(row[x]);
                if (found == legend_.end()) {
                    Fail(line, "unknown character " + Quoted(row[x]) + " in column " +
                                   std::to_string(x + 1) + " (no 'colour' line for it)");
                }
                // Rows are appended from the top, left to right, which is the order that
                // Pixmap::At relies on.
                pixmap_.pixels.push_back(found->second);
            }
        }
        if (height < pixmap_.height) {
            // Names the last row present, or the 'pixels' line itself when there are no rows.
            Fail(LineNumber(pixelsLine + height), "only " + std::to_string(height) +
                                                      " rows, expected " +
                                                      std::to_string(pixmap_.height));
        }
    }

    std::string file_;
    // Views into the caller's text, not copies.
    std::vector<std::string_view> lines_;
    std::map<char, int> legend_;
    Pixmap pixmap_;
};

// Low byte first, as the .ico format requires; bits above the lower 16 are dropped.
void Put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Bytes in a bottom-up bitmap row, which is padded to whole 32-bit words.
std::uint32_t RowBytes(int width, int bitsPerPixel) {
    // Rounds up to whole words: 32 pixels of 4 bits are 128 bits, or 16 bytes, while 33 pixels of
    // 1 bit need two words, or 8 bytes.
    return static_cast<std::uint32_t>((width * bitsPerPixel + 31) / 32 * 4);
}

using Rgba = std::array<std::uint8_t, 4>;

Rgba PixelRgba(const Pixmap& pixmap, int x, int y) {
    const int index = pixmap.At(x, y);
    if (index == kTransparent) return {0, 0, 0, 0};
    const Rgb c = pixmap.palette[index];
    return {c.r, c.g, c.b, 255};
}

// Nearest neighbour: each target pixel takes the source pixel under its
// centre, which keeps the palette's crisp colours at every size.
std::vector<Rgba> Scaled(const Pixmap& pixmap, int width, int height) {
    std::vector<Rgba> out;
    out.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // The centre of target row y is (y + 1/2) / height of the way down; doubling both sides
        // keeps this in integers. From 32 rows to 16, row 0 takes source row 1 and row 15 takes
        // row 31, so the result stays inside the source.
        const int sy = (2 * y + 1) * pixmap.height / (2 * height);
        for (int x = 0; x < width; ++x) {
            out.push_back(PixelRgba(pixmap, (2 * x + 1) * pixmap.width / (2 * width), sy));
        }
    }
    return out;
}

}  // namespace

Pixmap ParsePixmap(std::string_view text, const std::string& fileName) {
    return Parser(text, fileName).Parse();
}

Pixmap ReadPixmap(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // Inserting a stream buffer that yields no characters sets the fail bit, so an empty file ends
    // here too and not in a MapError.
    if (!(in && text << in.rdbuf())) throw std::runtime_error(path + ": cannot read the file");
    return ParsePixmap(text.str(), path);
}

std::vector<std::uint8_t> EncodeIco(const Pixmap& pixmap) {
    const int width = pixmap.width;
    const int height = pixmap.height;
    const std::uint32_t xorRow = RowBytes(width, 4);
    const std::uint32_t andRow = RowBytes(width, 1);
    // For 32 x 32 the rows take 16 and 4 bytes, so the bitmaps need 20 * 32 = 640 bytes and the
    // image 40 + 64 + 640 = 744. These sizes are written before the data, so they must match what
    // the loops below append.
    const std::uint32_t bitsSize = (xorRow + andRow) * height;
    const std::uint32_t imageSize = 40 + kMaxColours * 4 + bitsSize;
    const std::uint32_t imageOffset = 6 + 16;

    std::vector<std::uint8_t> ico;
    // ICONDIR: reserved, type 1 (icon), one image.
    Put16(ico, 0);
    Put16(ico, 1);
    Put16(ico, 1);
    // ICONDIRENTRY; 256 is written as 0.
    ico.push_back(static_cast<std::uint8_t>(width & 0xFF));
    ico.push_back(static_cast<std::uint8_t>(height & 0xFF));
    ico.push_back(kMaxColours);
    ico.push_back(0);
    Put16(ico, 1);  // planes
    Put16(ico, 4);  // bits per pixel
    Put32(ico, imageSize);
    Put32(ico, imageOffset);
    // BITMAPINFOHEADER; the height counts the colour bitmap and the mask.
    Put32(ico, 40);
    Put32(ico, static_cast<std::uint32_t>(width));
    Put32(ico, static_cast<std::uint32_t>(height * 2));
    Put16(ico, 1);
    Put16(ico, 4);
    Put32(ico, 0);  // BI_RGB
    Put32(ico, bitsSize);
    Put32(ico, 0);
    Put32(ico, 0);
    Put32(ico, 0);  // all 16 palette entries used
    Put32(ico, 0);
    // Always writes 16 entries, filling up with black, because imageSize counts all of them. An
    // entry is stored as blue, green, red and a zero byte.
    for (std::size_t i = 0; i < kMaxColours; ++i) {
        const Rgb c = i < pixmap.palette.size() ? pixmap.palette[i] : Rgb{};
        ico.insert(ico.end(), {c.b, c.g, c.r, 0});
    }
    // Colour bitmap, bottom row first, two pixels a byte, high nibble first;
    // transparent pixels are black so the mask lets the screen through.
    for (int y = height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(xorRow, 0);
        for (int x = 0; x < width; ++x) {
            const int index = pixmap.At(x, y);
            // Index 5 at x = 0 and index 3 at x = 1 make the byte 0x53. An index must be below 16,
            // or it would spill into its neighbour.
            if (index != kTransparent) row[x / 2] |= static_cast<std::uint8_t>(index << (x % 2 ? 0 : 4));
        }
        ico.insert(ico.end(), row.begin(), row.end());
    }
    // Mask, bottom row first, most significant bit first; 1 = transparent.
    for (int y = height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(andRow, 0);
        for (int x = 0; x < width; ++x) {
            // x = 9 sets 0x40 in the second byte of the row.
            if (pixmap.At(x, y) == kTransparent) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        ico.insert(ico.end(), row.begin(), row.end());
    }
    return ico;
}

// Width and height must be at least 1, because front() needs an element. The pixels are arrays of
// four bytes lying one after another, which is the RGBA layout that png::Encode reads.
std::vector<std::uint8_t> EncodePng(const Pixmap& pixmap, int width, int height) {
    const std::vector<Rgba> pixels = Scaled(pixmap, width, height);
    return png::Encode(width, height, png::Channels::Rgba, pixels.front().data());
}

}  // namespace varnholt::icon

// The application icon: its pixel map, and the .ico and PNGs built from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "icon/pixmap_icon.h"

namespace varnholt::icon {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened is recorded as a
// failure but does not stop the caller, which then gets an empty result.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian, as .ico files and deflate block lengths are: the bytes 20 00 read as 32. An
// offset past the end throws from at(), which fails the test.
unsigned Le16(const Bytes& b, std::size_t at) { return b.at(at) | b.at(at + 1) << 8; }
std::uint32_t Le32(const Bytes& b, std::size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }
// Big-endian, as PNG and zlib store numbers. The first byte is widened before the shift, since as
// an int a byte of 0x80 or more would be shifted into the sign bit.
std::uint32_t Be32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b.at(at)) << 24 | b.at(at + 1) << 16 | b.at(at + 2) << 8 | b.at(at + 3);
}

// The limit on blue separates yellow from white: FFFF00 passes, FFFFFF does not.
bool IsYellow(Rgb c) { return c.r >= 0xC0 && c.g >= 0xC0 && c.b < 0x40; }
bool IsBlue(Rgb c) { return c.b >= 0x80 && c.r < 0x40 && c.g < 0x40; }

// The first pixel, from the top left, that passes the test.
template <typename Test>
bool FindPixel(const Pixmap& map, Test test, int& x, int& y) {
    // Goes row by row and leaves x and y at the match. Without a match they end up outside the
    // map, so callers that use them afterwards must assert the result.
    for (y = 0; y < map.height; ++y) {
        for (x = 0; x < map.width; ++x) {
            if (test(map.At(x, y))) return true;
        }
    }
    return false;
}

TEST(IconMap, IsA32By32PictureOfBlueTowersWithLitWindows) {
    const Pixmap map = ReadPixmap(VARNHOLT_ICON_MAP);
    EXPECT_EQ(map.width, 32);
    EXPECT_EQ(map.height, 32);
    // The .ico stores four bits per pixel, which can name no more than 16 palette entries.
    EXPECT_LE(map.palette.size(), 16u);
    int x, y;
    EXPECT_TRUE(FindPixel(map, [](int i) { return i == kTransparent; }, x, y));
    // The i >= 0 test comes first so that a negative index never reaches the palette.
    EXPECT_TRUE(FindPixel(map, [&](int i) { return i >= 0 && IsBlue(map.palette[i]); }, x, y));
    EXPECT_TRUE(FindPixel(map, [&](int i) { return i >= 0 && IsYellow(map.palette[i]); }, x, y));
}

TEST(IconFile, HoldsOne32By32SixteenColourImageWithItsMask) {
    const Pixmap map = ReadPixmap(VARNHOLT_ICON_MAP);
    const Bytes ico = ReadFile(VARNHOLT_ICON_ICO);
    // The built file must equal what the encoder makes of the map now, so a changed map with an
    // old .ico fails here. The checks below then hold for the encoder too.
    ASSERT_EQ(ico, EncodeIco(map));

    // ICONDIR and its one ICONDIRENTRY.
    EXPECT_EQ(Le16(ico, 0), 0u);
    // Type 1 is an icon, and the count after it is the number of images.
    EXPECT_EQ(Le16(ico, 2), 1u);
    EXPECT_EQ(Le16(ico, 4), 1u);
    EXPECT_EQ(ico.at(6), 32);
    EXPECT_EQ(ico.at(7), 32);
    EXPECT_EQ(ico.at(8), 16);
    EXPECT_EQ(ico.at(9), 0);
    EXPECT_EQ(Le16(ico, 10), 1u);
    EXPECT_EQ(Le16(ico, 12), 4u);
    const std::uint32_t size = Le32(ico, 14);
    const std::uint32_t offset = Le32(ico, 18);
    // 6 bytes of ICONDIR and 16 of its single entry.
    EXPECT_EQ(offset, 22u);
    // Header, 16 palette entries, 16-byte colour rows, 4-byte mask rows.
    EXPECT_EQ(size, 40u + 16 * 4 + 32 * 16 + 32 * 4);
    // 40 + 64 + 512 + 128 = 744 bytes of image after 22 of directory make 766, with nothing left
    // over.
    EXPECT_EQ(ico.size(), offset + size);

    // BITMAPINFOHEADER: the height counts colour bitmap and mask.
    EXPECT_EQ(Le32(ico, offset), 40u);
    EXPECT_EQ(Le32(ico, offset + 4), 32u);
    EXPECT_EQ(Le32(ico, offset + 8), 64u);
    EXPECT_EQ(Le16(ico, offset + 12), 1u);
    EXPECT_EQ(Le16(ico, offset + 14), 4u);
    EXPECT_EQ(Le32(ico, offset + 16), 0u);

    // Rows are stored bottom-up: the map's row y is stored row 31 - y.
    const std::size_t palette = offset + 40;
    // With the image at 22, the palette starts at 62, the colours at 126 and the mask at 638.
    const std::size_t colours = palette + 16 * 4;
    const std::size_t mask = colours + 32 * 16;
    int x, y;
    ASSERT_TRUE(FindPixel(map, [](int i) { return i == kTransparent; }, x, y));
    // The leftmost pixel is the highest bit of its mask byte: column 10 is bit 0x20 of byte 1. A
    // set bit means transparent.
    EXPECT_TRUE(ico.at(mask + (31 - y) * 4 + x / 8) & (0x80 >> x % 8)) << x << "," << y;
    ASSERT_TRUE(FindPixel(map, [&](int i) { return i >= 0 && IsYellow(map.palette[i]); }, x, y));
    EXPECT_FALSE(ico.at(mask + (31 - y) * 4 + x / 8) & (0x80 >> x % 8)) << x << "," << y;
    // Two pixels share a byte, the even column in the high half and the odd one in the low half.
    const std::uint8_t pair = ico.at(colours + (31 - y) * 16 + x / 2);
    const std::size_t entry = palette + 4 * (x % 2 ? pair & 0x0F : pair >> 4);
    // Palette entries are stored blue, green, red, so they are read backwards to build the Rgb.
    EXPECT_TRUE(IsYellow({ico.at(entry + 2), ico.at(entry + 1), ico.at(entry)})) << x << "," << y;
}

// The empty input shows the start values, 0 and 1. The CRC of "IEND" is the one that closes a PNG
// file, as that chunk has no data.
TEST(IconPng, ChecksumsMatchKnownValues) {
    const struct {
        std::string data;
        std::uint32_t crc32;
        std::uint32_t adler32;
    } cases[] = {
        {"", 0x00000000, 0x00000001},
        {"123456789", 0xCBF43926, 0x091E01DE},
        {"IEND", 0xAE426082, 0x02D70121},
    };
    for (const auto& c : cases) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.data.data());
        EXPECT_EQ(Crc32(data, c.data.size()), c.crc32) << c.data;
        EXPECT_EQ(Adler32(data, c.data.size()), c.adler32) << c.data;
    }
}

// Reads an RGBA PNG made of stored deflate blocks, checking every checksum.
struct DecodedPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Four bytes per pixel, rows from the top, without the filter byte that starts a stored row.
    Bytes rgba;
};

// Works in three steps: collect the IDAT data from the chunks, join the stored blocks of the zlib
// stream, then strip the filter bytes. It uses EXPECT because gtest's ASSERT macros cannot return
// from a function with a result, so decoding goes on after a mismatch.
DecodedPng DecodeStoredPng(const Bytes& png) {
    DecodedPng out;
    const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
    Bytes zlib;
    std::vector<std::string> types;
    // Starts after the signature; 12 bytes are the smallest chunk: length, type and CRC with no
    // data.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = Be32(png, at);
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        types.push_back(type);
        const std::size_t data = at + 8;
        // The CRC covers the type and the data but not the length field, hence length + 4 bytes
        // from the type on.
        EXPECT_EQ(Crc32(&png.at(at + 4), length + 4), Be32(png, data + length)) << type;
        if (type == "IHDR") {
            EXPECT_EQ(length, 13u);
            out.width = Be32(png, data);
            out.height = Be32(png, data + 4);
            // 8 bits per channel, colour type 6 (RGBA), then the standard compression and filter
            // methods and no interlacing.
            EXPECT_EQ(Bytes(png.begin() + data + 8, png.begin() + data + 13), (Bytes{8, 6, 0, 0, 0}));
        } else if (type == "IDAT") {
            zlib.insert(zlib.end(), png.begin() + data, png.begin() + data + length);
        }
        at = data + length + 4;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

    // The two zlib header bytes, read as one big-endian number, must be a multiple of 31: 0x7801
    // is 30721, or 31 * 991.
    EXPECT_EQ((zlib.at(0) << 8 | zlib.at(1)) % 31, 0);
    Bytes raw;
    std::size_t at = 2;
    bool last = false;
    while (!last) {
        // The lowest bit marks the last block. The other bits must be zero, which means a stored
        // block with zero padding.
        last = zlib.at(at) & 1;
        EXPECT_EQ(zlib.at(at) >> 1, 0) << "stored block";
        const unsigned length = Le16(zlib, at + 1);
        // A stored block repeats its length with all bits inverted, so the two halves differ in
        // every bit.
        EXPECT_EQ(length ^ Le16(zlib, at + 3), 0xFFFFu);
        // The block header is 5 bytes. A block holds at most 65535, so the 256 pixel icon, 1025 *
        // 256 = 262400 bytes raw, needs at least five.
        raw.insert(raw.end(), zlib.begin() + at + 5, zlib.begin() + at + 5 + length);
        at += 5 + length;
    }
    // Adler-32 is taken over the joined raw bytes, not the stored blocks, and its four bytes must
    // end the stream.
    EXPECT_EQ(Adler32(raw.data(), raw.size()), Be32(zlib, at));
    EXPECT_EQ(zlib.size(), at + 4);

    const std::size_t stride = 1 + 4 * out.width;
    EXPECT_EQ(raw.size(), stride * out.height);
    for (std::size_t row = 0; row * stride < raw.size(); ++row) {
        // Filter 0 means the row holds plain pixel values, so it can be copied without undoing
        // anything.
        EXPECT_EQ(raw[row * stride], 0) << "filter of row " << row;
        out.rgba.insert(out.rgba.end(), raw.begin() + row * stride + 1, raw.begin() + (row + 1) * stride);
    }
    return out;
}

TEST(IconPng, EveryThemeSizeDecodesToItsSizeWithTheMapsPixels) {
    const Pixmap map = ReadPixmap(VARNHOLT_ICON_MAP);
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const std::string path = std::string(VARNHOLT_ICON_HICOLOR_DIR) + "/" + std::to_string(size) + "x" +
                                 std::to_string(size) + "/apps/varnholt.png";
        const DecodedPng png = DecodeStoredPng(ReadFile(path));
        ASSERT_EQ(png.width, std::uint32_t(size));
        ASSERT_EQ(png.height, std::uint32_t(size));
        ASSERT_EQ(png.rgba.size(), std::size_t(size) * size * 4);
        // 16, 22, 24 and 48 are no whole multiples of the map, so for them the check ends with the
        // dimensions.
        if (size % 32 != 0) continue;
        // Whole multiples: each map pixel is a square block of one colour.
        const int scale = size / 32;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const int index = map.At(x, y);
                const Rgb c = index == kTransparent ? Rgb{} : map.palette[index];
                const Bytes want = {c.r, c.g, c.b, std::uint8_t(index == kTransparent ? 0 : 255)};
                // Offset of the block's top left pixel: at size 64, map pixel (3, 1) is at (1 * 2
                // * 64 + 3 * 2) * 4 = 536.
                const std::size_t at = (std::size_t(y) * scale * size + x * scale) * 4;
                ASSERT_EQ(Bytes(png.rgba.begin() + at, png.rgba.begin() + at + 4), want) << x << "," << y;
            }
        }
    }
}

TEST(IconMap, MalformedMapsNameTheFileAndLine) {
    const std::string header =
        "size 4 2\n"                  // line 1
        "colour . transparent\n"      // line 2
        "colour B #0000FF blue\n";    // line 3
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {header + "pixels\n.BB.\n.BB\n", "m.txt:6: row 2 is 3 pixels wide, expected 4"},
        {header + "pixels\n.BB.\n", "m.txt:5: only 1 rows, expected 2"},
        {header + "pixels\n.BB.\n.BB.\n....\n", "m.txt:7: too many rows: expected 2"},
        {header + "pixels\n.BB.\n.BX.\n", "m.txt:6: unknown character 'X' in column 3"},
        {header + "colour B #FF0000\npixels\n", "m.txt:4: character 'B' is already defined"},
        {header + "colour Y yellow\n", "m.txt:4: 'yellow' is not a colour"},
        {header + "pixels\n", "m.txt:4: only 0 rows, expected 2"},
        {"colour . transparent\npixels\n", "m.txt:2: 'pixels' before any 'size' line"},
        {"size 0 32\n", "m.txt:1: expected 'size WIDTH HEIGHT', each 1 to 256"},
        {header, "m.txt:3: no 'pixels' line"},
        {header + "colours\n", "m.txt:4: unknown keyword 'colours'"},
        {[&] {
             std::string text = header;
             for (int i = 1; i <= 16; ++i) {
                 char line[32];
                 std::snprintf(line, sizeof line, "colour %c #%06X\n", 'a' + i, i);
                 text += line;
             }
             return text;
         }(),
         "m.txt:19: more than 16 colours: #000010 would be colour 17"},
    };
    for (const auto& c : cases) {
        try {
            ParsePixmap(c.text, "m.txt");
            ADD_FAILURE() << "no error for:\n" << c.text;
        } catch (const MapError& error) {
            // Compares only the start of the message, so the parser may add more after it. Another
            // exception type is not caught here and fails the test.
            EXPECT_EQ(std::string(error.what()).rfind(c.error, 0), 0u)
                << "got: " << error.what() << "\nwant: " << c.error;
        }
    }
}

}  // namespace
}  // namespace varnholt::icon

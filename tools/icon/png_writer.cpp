/*
 * Builds a whole PNG file in memory from 8-bit samples, without a compression library. Encode puts
 * a filter byte before each row, StoredZlib wraps those bytes in a zlib stream, and PutChunk
 * frames the header, the data and the end mark in the order a PNG needs. Two checksums guard the
 * result: Crc32 covers each chunk, Adler32 the bytes inside the zlib stream.
 */
#include "icon/png_writer.h"

#include <algorithm>
#include <array>

namespace varnholt::png {
namespace {

void Put32BigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length field counts the data alone, while the checksum covers the type and the data. That is
// why start is taken after the length has been written.
void PutChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    Put32BigEndian(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    Put32BigEndian(png, Crc32(png.data() + start, png.size() - start));
}

// A zlib stream of "stored" deflate blocks: no compression, no zlib needed.
std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& data) {
    // A zlib header read as one big-endian number must be divisible by 31: 0x7801 is 30721, or 31
    // times 991.
    std::vector<std::uint8_t> out = {0x78, 0x01};  // 32K window, check bits
    std::size_t pos = 0;
    // The test comes last so that empty input still gets one block marked as final, without which
    // the stream would have no end.
    do {
        // A stored block has a 16-bit length, so 70000 bytes go out as one block of 65535 and a
        // final one of 4465.
        const std::size_t length = std::min<std::size_t>(data.size() - pos, 65535);
        out.push_back(pos + length == data.size() ? 1 : 0);  // last block?
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        // The length is followed by its bitwise complement, which decoders check. Both are low
        // byte first, unlike the big-endian numbers elsewhere in a PNG.
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
                   data.begin() + static_cast<std::ptrdiff_t>(pos + length));
        pos += length;
    } while (pos < data.size());
    Put32BigEndian(out, Adler32(data.data(), data.size()));
    return out;
}

}  // namespace

// The caller must supply height rows of width pixels, top row first and without padding between
// rows. The numeric value of channels serves as the number of bytes in a pixel.
std::vector<std::uint8_t> Encode(int width, int height, Channels channels, const std::uint8_t* pixels) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + rowBytes));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter type None
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * rowBytes;
        raw.insert(raw.end(), row, row + rowBytes);
    }

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    Put32BigEndian(header, static_cast<std::uint32_t>(width));
    Put32BigEndian(header, static_cast<std::uint32_t>(height));
    // 8 bits a sample, RGB (2) or RGBA (6), deflate, adaptive filtering, not interlaced.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(channels == Channels::Rgba ? 6 : 2), 0, 0, 0});
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", StoredZlib(raw));
    PutChunk(png, "IEND", {});
    return png;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    // The table is built on the first call and kept for later ones; entry n is the checksum step
    // for the byte value n.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::uint32_t Adler32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // Reducing at every step keeps both sums below 65521, so neither can overflow and each
        // fits in its 16-bit half of the result.
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

}  // namespace varnholt::png

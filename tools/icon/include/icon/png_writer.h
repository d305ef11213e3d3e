// A minimal PNG encoder: 8-bit RGB or RGBA pixels, stored (uncompressed)
// deflate blocks, so that it needs nothing beyond the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnholt::png {

enum class Channels { Rgb = 3, Rgba = 4 };

// `pixels` holds height rows of width pixels, top row first, each pixel
// Channels bytes (R, G, B[, A]).
std::vector<std::uint8_t> Encode(int width, int height, Channels channels, const std::uint8_t* pixels);

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size);
std::uint32_t Adler32(const std::uint8_t* data, std::size_t size);

}  // namespace varnholt::png

#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quorv::host {

// A PNG file of an 8-bit RGB picture, rows top to bottom, 3 bytes a pixel. The image data is zlib with
// stored (uncompressed) deflate blocks: no compression library is in both builds, and a picture saved
// for a look does not need to be small.
std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height,
                                     std::span<const std::uint8_t> rgb);

// The checksums PNG and zlib carry, exposed for the tests.
std::uint32_t crc32_of(std::span<const std::uint8_t> bytes);
std::uint32_t adler32_of(std::span<const std::uint8_t> bytes);

}  // namespace quorv::host

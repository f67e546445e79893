#include "png_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "program_runs.h"

namespace quorv::host {
namespace {

struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

// Splits the file into its chunks, checking each CRC with zlib's.
std::vector<Chunk> chunks_of(const std::vector<std::uint8_t>& png) {
  std::vector<Chunk> chunks;
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = read_u32_big_endian(png, at);
    EXPECT_LE(at + 12 + length, png.size());
    const auto* type_and_data = png.data() + at + 4;
    EXPECT_EQ(read_u32_big_endian(png, at + 8 + length), crc32(0, type_and_data, 4 + length))
        << "chunk at " << at;
    chunks.push_back({std::string(type_and_data, type_and_data + 4),
                      std::vector<std::uint8_t>(type_and_data + 4, type_and_data + 4 + length)});
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size());
  return chunks;
}

// A picture whose every byte says where it is, so a row or a byte out of place shows.
std::vector<std::uint8_t> pattern(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
  for (std::size_t k = 0; k < rgb.size(); ++k) rgb[k] = static_cast<std::uint8_t>(k * 7 + k / 251);
  return rgb;
}

class PngWriter : public ::testing::TestWithParam<std::pair<std::uint32_t, std::uint32_t>> {};

// The large picture needs several stored deflate blocks.
TEST_P(PngWriter, WritesAValidFileThatInflatesToTheFilteredRows) {
  const auto [width, height] = GetParam();
  const auto rgb = pattern(width, height);
  const auto png = encode_png(width, height, rgb);
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8),
            (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  const auto chunks = chunks_of(png);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  ASSERT_EQ(chunks[0].data.size(), 13u);
  EXPECT_EQ(read_u32_big_endian(chunks[0].data, 0), width);
  EXPECT_EQ(read_u32_big_endian(chunks[0].data, 4), height);
  EXPECT_EQ(std::vector<std::uint8_t>(chunks[0].data.begin() + 8, chunks[0].data.end()),
            (std::vector<std::uint8_t>{8, 2, 0, 0, 0}));
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(chunks[2].type, "IEND");
  EXPECT_TRUE(chunks[2].data.empty());

  std::vector<std::uint8_t> expected;
  for (std::uint32_t y = 0; y < height; ++y) {
    expected.push_back(0);
    expected.insert(expected.end(), rgb.begin() + y * width * 3, rgb.begin() + (y + 1) * width * 3);
  }
  std::vector<std::uint8_t> inflated(expected.size() + 1);
  uLongf inflated_size = inflated.size();
  // uncompress checks the stream's Adler-32 too.
  ASSERT_EQ(uncompress(inflated.data(), &inflated_size, chunks[1].data.data(), chunks[1].data.size()), Z_OK);
  inflated.resize(inflated_size);
  EXPECT_EQ(inflated, expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PngWriter,
                         ::testing::Values(std::pair{1u, 1u}, std::pair{3u, 2u}, std::pair{300u, 200u}));

TEST(PngChecksums, MatchZlibs) {
  const auto bytes = pattern(100, 100);
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{5553}, bytes.size()}) {
    EXPECT_EQ(crc32_of({bytes.data(), size}), crc32(0, bytes.data(), static_cast<uInt>(size))) << size;
    EXPECT_EQ(adler32_of({bytes.data(), size}), adler32(1, bytes.data(), static_cast<uInt>(size))) << size;
  }
}

}  // namespace
}  // namespace quorv::host

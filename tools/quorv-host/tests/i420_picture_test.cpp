#include "i420_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

namespace quorv::host {
namespace {

struct Colour {
  const char* name;
  std::uint8_t y, u, v;
  std::uint8_t r, g, b;
};

void PrintTo(const Colour& c, std::ostream* out) {
  *out << c.name;
}

class I420ToRgb : public ::testing::TestWithParam<Colour> {};

// The BT.709 limited-range codes of each colour; rounding in the codes leaves at most one step.
TEST_P(I420ToRgb, GivesTheColourOfItsCodes) {
  const Colour& colour = GetParam();
  const I420Picture picture{1, 1, {colour.y}, {colour.u}, {colour.v}};
  const auto rgb = i420_to_rgb(picture);
  ASSERT_EQ(rgb.size(), 3u);
  EXPECT_LE(std::abs(rgb[0] - colour.r), 1) << int{rgb[0]};
  EXPECT_LE(std::abs(rgb[1] - colour.g), 1) << int{rgb[1]};
  EXPECT_LE(std::abs(rgb[2] - colour.b), 1) << int{rgb[2]};
}

INSTANTIATE_TEST_SUITE_P(
    Colours, I420ToRgb,
    ::testing::Values(Colour{"Black", 16, 128, 128, 0, 0, 0}, Colour{"White", 235, 128, 128, 255, 255, 255},
                      Colour{"Grey", 126, 128, 128, 128, 128, 128}, Colour{"Red", 63, 102, 240, 255, 0, 0},
                      Colour{"Green", 173, 42, 26, 0, 255, 0}, Colour{"Blue", 32, 240, 118, 0, 0, 255},
                      // Codes beyond the range clamp instead of wrapping.
                      Colour{"BelowBlack", 0, 128, 128, 0, 0, 0},
                      Colour{"AboveWhite", 255, 128, 128, 255, 255, 255}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(I420ToRgb, EachTwoByTwoBlockSharesItsChromaSample) {
  // 3x3 luma: chroma is 2x2, the last column and row using the second sample of theirs.
  const I420Picture picture{
      3, 3, std::vector<std::uint8_t>(9, 126), {128, 102, 42, 240}, {128, 240, 26, 118}};
  const auto rgb = i420_to_rgb(picture);
  ASSERT_EQ(rgb.size(), 27u);
  const auto pixel = [&](int x, int y) {
    const auto at = static_cast<std::size_t>((y * 3 + x) * 3);
    return std::vector<int>{rgb[at], rgb[at + 1], rgb[at + 2]};
  };
  EXPECT_EQ(pixel(0, 0), pixel(1, 1));  // grey
  EXPECT_EQ(pixel(0, 0), (std::vector<int>{128, 128, 128}));
  EXPECT_GT(pixel(2, 0)[0], 200);  // reddish: chroma sample (1, 0)
  EXPECT_GT(pixel(0, 2)[1], 200);  // greenish: chroma sample (0, 1)
  EXPECT_GT(pixel(2, 2)[2], 200);  // bluish: chroma sample (1, 1)
  EXPECT_EQ(pixel(2, 0), pixel(2, 1));
}

}  // namespace
}  // namespace quorv::host

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sample_pictures.h"
#include "sample_spacing.h"

namespace quorv::frame_server {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A frame whose every byte tells where it sits: luma rows 10, 20, ... with the column added, chroma rows
// 100, 110, ... likewise, so that a picture cut from the wrong place shows.
Bytes numbered_frame(Size frame) {
  Bytes bytes;
  for (std::uint32_t row = 0; row < frame.height; ++row)
    for (std::uint32_t column = 0; column < frame.width; ++column)
      bytes.push_back(static_cast<std::uint8_t>(10 * (row + 1) + column));
  for (std::uint32_t row = 0; row < (frame.height + 1) / 2; ++row)
    for (std::uint32_t column = 0; column < frame.width; ++column)
      bytes.push_back(static_cast<std::uint8_t>(100 + 10 * row + column));
  return bytes;
}

TEST(VisibleNv12, TakesTheVisibleRowsOfBothPlanesWithoutPadding) {
  const struct {
    Nv12Layout layout;
    Bytes expected;
  } cases[] = {
      // Odd visible sizes keep the chroma sample that covers the last column and row.
      {{{6, 4}, {3, 3}}, {10, 11, 12, 20, 21, 22, 30, 31, 32, 100, 101, 102, 103, 110, 111, 112, 113}},
      {{{4, 2}, {4, 2}}, {10, 11, 12, 13, 20, 21, 22, 23, 100, 101, 102, 103}},
  };
  for (const auto& c : cases) {
    auto picture = visible_nv12(numbered_frame(c.layout.frame), c.layout);
    ASSERT_TRUE(picture) << picture.error().chain();
    EXPECT_EQ(*picture, c.expected);
  }
}

TEST(VisibleNv12, RefusesASampleShortOfItsFrame) {
  Bytes bytes = numbered_frame({4, 4});
  bytes.pop_back();
  auto picture = visible_nv12(bytes, {{4, 4}, {4, 4}});
  ASSERT_FALSE(picture);
  EXPECT_EQ(picture.error().chain(), "a sample of 23 bytes is short of its 4x4 NV12 frame (24 bytes)");
}

TEST(SampleSpacing, SummarisesTheGapsBetweenSampleTimes) {
  const struct {
    std::vector<std::int64_t> times;
    std::optional<std::string> summary;
  } cases[] = {
      {{}, std::nullopt},
      {{1000}, std::nullopt},
      {{0, 333330, 666670, 1000000}, "sample time spacing (100 ns units): min 333330 mean 333333 max 333340"},
      // A picture dropped on the way shows as a gap twice as long.
      {{500, 900, 1700}, "sample time spacing (100 ns units): min 400 mean 600 max 800"},
  };
  for (const auto& c : cases) {
    SampleSpacing spacing;
    for (const auto time : c.times) spacing.add(time);
    EXPECT_EQ(spacing.summary(), c.summary) << c.times.size();
  }
}

}  // namespace
}  // namespace quorv::frame_server

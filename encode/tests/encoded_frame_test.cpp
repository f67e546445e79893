/*
 * Checks pts_us_from_100ns across sign and range edges: negative input clamps to 0, and positive
 * input divides by 10 with truncation, so 166'667 gives 16'666 and the int64 maximum gives
 * 922'337'203'685'477'580.
 */
#include "contract/encoded_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using quorv::encode::pts_us_from_100ns;

TEST(EncodedFrame, PresentationTimeIsTheTimestampInWholeMicroseconds) {
  struct Case {
    std::int64_t timestamp_100ns;
    std::uint64_t pts_us;
  };
  const Case cases[] = {
      {0, 0},
      {-1, 0},
      {std::numeric_limits<std::int64_t>::min(), 0},
      {9, 0},  // under a microsecond truncates
      {10, 1},
      {19, 1},
      {166'667, 16'666},  // one frame at 60 fps
      {std::numeric_limits<std::int64_t>::max(), 922'337'203'685'477'580},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pts_us_from_100ns(c.timestamp_100ns), c.pts_us) << "timestamp " << c.timestamp_100ns;
  }
}

}  // namespace

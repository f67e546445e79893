/*
 * Checks the frame pacer, which spaces sends on a fixed grid derived from a frame rate and stamps
 * each frame, in 100 ns units, by how many frames were sent before it. The tests drive it only
 * through next_due, due, sent and timestamp, with every time measured from the fixed point kStart.
 */
#include "windows/capture/wgc/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorv::capture {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

const PaceClock::time_point kStart = PaceClock::time_point{} + std::chrono::hours(1);

struct RateCase {
  std::uint32_t num;
  std::uint32_t den;
  std::uint64_t duration;
  std::vector<std::int64_t> timestamps;  // of the first frames, each sent when due
};

class FramePacerRate : public ::testing::TestWithParam<RateCase> {};

// Timestamps come from the sent count rather than from adding up the duration: at 60 fps the
// fourth frame is stamped 500000, whereas 3 × 166666 would give 499998.
TEST_P(FramePacerRate, StampsTheSentCountTimesTheDuration) {
  const RateCase& c = GetParam();
  FramePacer pacer(c.num, c.den, kStart);
  EXPECT_EQ(pacer.duration(), c.duration);
  for (const std::int64_t expected : c.timestamps) {
    const auto now = pacer.next_due();
    ASSERT_TRUE(pacer.due(now));
    EXPECT_EQ(pacer.timestamp(), expected);
    pacer.sent(now);
    EXPECT_FALSE(pacer.due(now));
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, FramePacerRate,
                         ::testing::Values(RateCase{60, 1, 166666, {0, 166666, 333333, 500000}},
                                           RateCase{30, 1, 333333, {0, 333333, 666666, 1000000}},
                                           // A rate of 0 counts as 1 frame per second.
                                           RateCase{0, 1, 10000000, {0, 10000000, 20000000}}));

// At 60 fps slots are 16,666,666 ns apart; slot 6 lands at 99,999,996 ns, inside the 100 ms delay,
// so the pacer moves on to slot 7.
TEST(FramePacer, ASlowSendSkipsTheMissedSlots) {
  FramePacer pacer(60, 1, kStart);
  pacer.sent(kStart);
  // 100 ms late: six slots passed, the next one is the seventh after the start.
  const auto late = kStart + milliseconds(100);
  ASSERT_TRUE(pacer.due(late));
  pacer.sent(late);
  EXPECT_EQ(pacer.next_due(), kStart + 7 * nanoseconds(16'666'666));
  EXPECT_FALSE(pacer.due(late));
  EXPECT_EQ(pacer.timestamp(), 333333) << "timestamps count frames, not time";
}

// A send 3 ms late at 50 fps still leaves the next slot at 20 ms, not at 23 ms.
TEST(FramePacer, NextDueStaysOnTheGridWhenSentInTime) {
  FramePacer pacer(50, 1, kStart);
  pacer.sent(kStart + milliseconds(3));
  EXPECT_EQ(pacer.next_due(), kStart + milliseconds(20));
  EXPECT_FALSE(pacer.due(kStart + milliseconds(19)));
  EXPECT_TRUE(pacer.due(kStart + milliseconds(20)));
}

}  // namespace
}  // namespace quorv::capture

#include "control_schedule.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quorv::host {
namespace {

using std::chrono::milliseconds;
using Kind = ControlTrigger::Kind;

struct ScheduleCase {
  const char* name;
  const char* text;
  ScheduledControl scheduled;
};

void PrintTo(const ScheduleCase& c, std::ostream* out) {
  *out << c.name;
}

class ScheduleText : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(ScheduleText, ParsesAndDescribesBack) {
  auto parsed = parse_scheduled_control(GetParam().text);
  ASSERT_TRUE(parsed) << parsed.error().chain();
  EXPECT_EQ(*parsed, GetParam().scheduled);
  EXPECT_EQ(describe_scheduled_control(*parsed), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Schedules, ScheduleText,
    ::testing::Values(
        ScheduleCase{"AtTheStart", "0:keyframe", {{Kind::AfterFrames, 0}, encode::RequestKeyframe{}}},
        ScheduleCase{"AfterFrames",
                     "120:bitrate:2000000",
                     {{Kind::AfterFrames, 120}, encode::SetRateControl{encode::BitrateControl{2000000}}}},
        // The message keeps its own colons.
        ScheduleCase{"MessageWithFields",
                     "30:invalidate:3:7:2",
                     {{Kind::AfterFrames, 30}, encode::InvalidateReferences{3, 7, 2}}},
        ScheduleCase{
            "AfterTime", "1500ms:ltr", {{Kind::AfterFirstFrameMs, 1500}, encode::RefreshLongTermReference{}}},
        ScheduleCase{"RightAtTheFirstFrame",
                     "0ms:interval:2",
                     {{Kind::AfterFirstFrameMs, 0}, encode::SetFrameInterval{2}}}),
    [](const auto& test) { return std::string(test.param.name); });

class BadScheduleText : public ::testing::TestWithParam<const char*> {};

TEST_P(BadScheduleText, NamesTheExpectedForm) {
  auto parsed = parse_scheduled_control(GetParam());
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().chain(), "invalid control schedule '" + std::string(GetParam()) +
                                        "' (expected FRAME:MESSAGE or MSms:MESSAGE)");
}

INSTANTIATE_TEST_SUITE_P(Schedules, BadScheduleText,
                         ::testing::Values("keyframe", ":keyframe", "ms:keyframe", "1.5s:keyframe",
                                           "-1:keyframe", "10s:keyframe", "5 :keyframe"));

TEST(ControlSchedule, HandsEachMessageOutOnceWhenDueInCommandLineOrder) {
  const ScheduledControl at_start{{Kind::AfterFrames, 0}, encode::RequestKeyframe{}};
  const ScheduledControl at_five{{Kind::AfterFrames, 5}, encode::RefreshLongTermReference{}};
  const ScheduledControl at_three{{Kind::AfterFrames, 3}, encode::SetFrameInterval{2}};
  const ScheduledControl later{{Kind::AfterFirstFrameMs, 200}, encode::SetFrameInterval{1}};
  const ScheduledControl sooner{{Kind::AfterFirstFrameMs, 100}, encode::SetFrameInterval{3}};
  ControlSchedule schedule({at_start, at_five, later, at_three, sooner});

  EXPECT_EQ(schedule.next_time(), milliseconds(100));
  EXPECT_EQ(schedule.take_due(0, std::nullopt), std::vector{at_start});
  EXPECT_TRUE(schedule.take_due(2, std::nullopt).empty());
  // Time counts only from the first frame on.
  EXPECT_EQ(schedule.take_due(2, milliseconds(99)), std::vector<ScheduledControl>{});
  // Several frames at once release every message they passed, still in command-line order.
  EXPECT_EQ(schedule.take_due(6, milliseconds(150)), (std::vector{at_five, at_three, sooner}));
  EXPECT_EQ(schedule.next_time(), milliseconds(200));
  EXPECT_EQ(schedule.pending(), std::vector{later});
  EXPECT_EQ(schedule.take_due(1000, milliseconds(5000)), std::vector{later});
  EXPECT_FALSE(schedule.next_time());
  EXPECT_TRUE(schedule.pending().empty());
}

}  // namespace
}  // namespace quorv::host

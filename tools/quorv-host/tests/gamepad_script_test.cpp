#include "gamepad_script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace quorv::host {
namespace {

using ::testing::HasSubstr;

struct GoodLine {
  const char* name;
  const char* line;
  GamepadEvent event;
};

class GoodScriptLines : public ::testing::TestWithParam<GoodLine> {};

TEST_P(GoodScriptLines, GiveTheirEvent) {
  const auto events = parse_gamepad_script(GetParam().line);
  ASSERT_TRUE(events) << events.error().chain();
  ASSERT_EQ(events->size(), 1u);
  EXPECT_EQ(events->front(), GetParam().event);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, GoodScriptLines,
    ::testing::Values(
        GoodLine{"EveryField",
                 "at 100ms pad 1 buttons 0x1000 lt 0 rt 255 lx -32768 ly 0 rx 0 ry 32767",
                 {100, 1, {0x1000, 0, 255, -32768, 0, 0, 32767}}},
        GoodLine{"PadOnly", "at 0ms pad 4", {0, 4, {}}},
        GoodLine{
            "FieldsInAnyOrder", "at 7ms pad 2 ry -1 lt 9 buttons 65535", {7, 2, {0xFFFF, 9, 0, 0, 0, 0, -1}}},
        GoodLine{"SpacesTabsAndCarriageReturn", "  at\t20ms  pad 3   rx 5\r", {20, 3, {0, 0, 0, 0, 0, 5, 0}}},
        GoodLine{"UpperCaseHex", "at 1ms pad 1 buttons 0XF00F", {1, 1, {0xF00F, 0, 0, 0, 0, 0, 0}}}),
    [](const auto& each) { return std::string(each.param.name); });

struct BadLine {
  const char* name;
  const char* script;
  const char* reason;
};

class BadScripts : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadScripts, AreRefusedNamingTheLine) {
  const auto events = parse_gamepad_script(GetParam().script);
  ASSERT_FALSE(events);
  EXPECT_THAT(events.error().chain(), HasSubstr(GetParam().reason));
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, BadScripts,
    ::testing::Values(
        BadLine{"NoPad", "at 10ms", "line 1: expected 'at MSms pad N"},
        BadLine{"WrongKeyword", "when 10ms pad 1", "line 1: expected 'at MSms pad N"},
        BadLine{"TimeWithoutUnit", "at 10 pad 1", "line 1: invalid time '10'"},
        BadLine{"NegativeTime", "at -5ms pad 1", "line 1: invalid time '-5ms'"},
        BadLine{"PadZero", "at 0ms pad 0", "line 1: invalid pad '0' (expected 1 to 4)"},
        BadLine{"PadFive", "at 0ms pad 5", "line 1: invalid pad '5'"},
        BadLine{"FieldWithoutValue", "at 0ms pad 1 lt", "line 1: 'lt' has no value"},
        BadLine{"UnknownField", "at 0ms pad 1 lz 3", "line 1: unknown field 'lz'"},
        BadLine{"FieldTwice", "at 0ms pad 1 lt 1 lt 2", "line 1: 'lt' given twice"},
        BadLine{"TriggerTooLarge", "at 0ms pad 1 rt 256", "line 1: invalid rt '256' (0 to 255)"},
        BadLine{"StickBelowRange", "at 0ms pad 1 lx -32769", "line 1: invalid lx '-32769' (-32768 to 32767)"},
        BadLine{"ButtonsBeyond16Bits", "at 0ms pad 1 buttons 0x10000", "line 1: invalid buttons '0x10000'"},
        BadLine{"NegativeHex", "at 0ms pad 1 buttons -0x1", "line 1: invalid buttons '-0x1'"},
        BadLine{"NotANumber", "at 0ms pad 1 ly up", "line 1: invalid ly 'up'"},
        BadLine{"LaterLineCounted", "# comment\n\nat 0ms pad 1\nat 5ms pad 9", "line 4: invalid pad '9'"},
        BadLine{"TimeGoingBack", "at 20ms pad 1\nat 10ms pad 2",
                "line 2: 10ms comes before the 20ms of an earlier line"}),
    [](const auto& each) { return std::string(each.param.name); });

TEST(GamepadScript, SkipsCommentsAndEmptyLinesAndKeepsOrder) {
  const auto events =
      parse_gamepad_script("# warm up\n\nat 0ms pad 1 lt 1\n   \nat 0ms pad 2 lt 2\nat 30ms pad 1\n");
  ASSERT_TRUE(events) << events.error().chain();
  ASSERT_EQ(events->size(), 3u);
  EXPECT_EQ((*events)[0], (GamepadEvent{0, 1, {0, 1}}));
  EXPECT_EQ((*events)[1], (GamepadEvent{0, 2, {0, 2}}));
  EXPECT_EQ((*events)[2], (GamepadEvent{30, 1, {}}));
}

TEST(GamepadScript, DescribesAReportAsAScriptWritesIt) {
  const GamepadReport report{0x1000, 0, 255, -32768, 0, 0, 32767};
  const std::string text = describe_report(report);
  EXPECT_EQ(text, "buttons 0x1000 lt 0 rt 255 lx -32768 ly 0 rx 0 ry 32767");
  const auto events = parse_gamepad_script("at 0ms pad 1 " + text);
  ASSERT_TRUE(events) << events.error().chain();
  EXPECT_EQ(events->front().report, report);
}

TEST(GamepadPattern, GivesEveryPadAReportEach50MsWithinTheDuration) {
  const auto events = gamepad_pattern(3, 120);
  ASSERT_EQ(events.size(), 9u);
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].at_ms, (i / 3) * 50) << i;
    EXPECT_EQ(events[i].pad, i % 3 + 1) << i;
  }
  // Each report differs from the pad's previous one, so the class driver sees every one of them.
  EXPECT_NE(events[0].report, events[3].report);
  EXPECT_NE(events[0].report, events[1].report);
}

}  // namespace
}  // namespace quorv::host

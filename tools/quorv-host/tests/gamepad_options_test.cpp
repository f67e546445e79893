#include "gamepad_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorv::host {
namespace {

TEST(GamepadOptions, ReadsPadsSourceAndDuration) {
  auto options = parse_gamepad_options({"--pads", "4", "--script", "pads.txt", "--duration", "750"});
  ASSERT_TRUE(options) << options.error().chain();
  EXPECT_EQ(options->pads, 4u);
  EXPECT_EQ(options->script_path, "pads.txt");
  EXPECT_FALSE(options->pattern);
  EXPECT_EQ(options->duration(), 750u);
}

TEST(GamepadOptions, DefaultsToOnePadAndADurationByMode) {
  auto plain = parse_gamepad_options({"--pattern"});
  ASSERT_TRUE(plain) << plain.error().chain();
  EXPECT_EQ(plain->pads, 1u);
  EXPECT_EQ(plain->duration(), 2000u);
  auto demo = parse_gamepad_options({"--demo"});
  ASSERT_TRUE(demo) << demo.error().chain();
  EXPECT_TRUE(demo->demo);
  EXPECT_EQ(demo->duration(), 500u);
}

struct Refused {
  const char* name;
  std::vector<std::string> arguments;
  const char* message;
};

class RefusedGamepadOptions : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedGamepadOptions, SayWhy) {
  const auto options = parse_gamepad_options(GetParam().arguments);
  ASSERT_FALSE(options);
  EXPECT_THAT(options.error().chain(), ::testing::HasSubstr(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedGamepadOptions,
    ::testing::Values(Refused{"NoPads", {"--pads", "0"}, "invalid value '0' for --pads (1 to 4)"},
                      Refused{"FivePads", {"--pads", "5"}, "invalid value '5' for --pads (1 to 4)"},
                      Refused{"TwoSources", {"--pattern", "--script", "x"}, "give one"},
                      Refused{
                          "DurationNotANumber", {"--duration", "1s"}, "invalid value '1s' for --duration"},
                      Refused{"MissingValue", {"--script"}, "missing value for --script"},
                      Refused{"UnknownOption", {"--rumble"}, "unknown option '--rumble'"}),
    [](const auto& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace quorv::host

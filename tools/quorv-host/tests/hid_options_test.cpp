#include "hid_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorv::host {
namespace {

TEST(HidOptions, ReadsDeviceFilesAndStops) {
  auto options =
      parse_hid_options({"--descriptor-hex", "mouse.txt", "--vendor", "0x045E", "--product", "1000",
                         "--version", "0x0102", "--operations", "write,get-feature", "--script", "in.txt",
                         "--rules", "rules.txt", "--answers", "3", "--duration", "750"});
  ASSERT_TRUE(options) << options.error().chain();
  EXPECT_EQ(options->descriptor_path, "mouse.txt");
  EXPECT_TRUE(options->descriptor_is_hex);
  EXPECT_EQ(options->vendor_id, 0x045E);
  EXPECT_EQ(options->product_id, 1000);
  EXPECT_EQ(options->version, 0x0102);
  EXPECT_EQ(options->operations, kHidWriteReport | kHidGetFeature);
  EXPECT_EQ(options->script_path, "in.txt");
  EXPECT_EQ(options->rules_path, "rules.txt");
  EXPECT_EQ(options->answers, 3u);
  EXPECT_EQ(options->duration_ms, 750u);
}

struct Stop {
  const char* name;
  std::vector<std::string> arguments;
  std::optional<std::uint64_t> duration_ms;
  std::optional<std::uint64_t> answers;
};

class HidStops : public ::testing::TestWithParam<Stop> {};

// A run without a script or an answer count lasts 2000 ms; --demo brings its own device and goal.
TEST_P(HidStops, FollowTheSourcesGiven) {
  const auto options = parse_hid_options(GetParam().arguments);
  ASSERT_TRUE(options) << options.error().chain();
  EXPECT_EQ(options->duration_ms, GetParam().duration_ms);
  EXPECT_EQ(options->answers, GetParam().answers);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, HidStops,
    ::testing::Values(Stop{"NothingGiven", {"--descriptor", "d"}, 2000, std::nullopt},
                      Stop{"ScriptEnds", {"--descriptor", "d", "--script", "s"}, std::nullopt, std::nullopt},
                      Stop{"AnswersEnd", {"--descriptor", "d", "--answers", "2"}, std::nullopt, 2},
                      Stop{"Demo", {"--demo"}, 10000, 4}),
    [](const auto& each) { return std::string(each.param.name); });

TEST(HidOptions, DefaultsToTheOperationsWithoutInputOnDemand) {
  auto plain = parse_hid_options({"--descriptor", "d"});
  ASSERT_TRUE(plain) << plain.error().chain();
  EXPECT_FALSE(plain->descriptor_is_hex);
  EXPECT_EQ(plain->operations, kHidGetFeature | kHidSetFeature | kHidWriteReport);
  auto none = parse_hid_options({"--descriptor", "d", "--operations", "none"});
  ASSERT_TRUE(none) << none.error().chain();
  EXPECT_EQ(none->operations, 0u);
  auto demo = parse_hid_options({"--demo"});
  ASSERT_TRUE(demo) << demo.error().chain();
  EXPECT_EQ(demo->operations, kHidGetFeature | kHidSetFeature | kHidWriteReport | kHidInputOnDemand);
}

struct Refused {
  const char* name;
  std::vector<std::string> arguments;
  const char* message;
};

class RefusedHidOptions : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedHidOptions, SayWhy) {
  const auto options = parse_hid_options(GetParam().arguments);
  ASSERT_FALSE(options);
  EXPECT_EQ(options.error().chain(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedHidOptions,
    ::testing::Values(
        Refused{"NoDescriptor", {"--vendor", "1"}, "a report descriptor is needed (--descriptor FILE)"},
        Refused{"TwoDescriptors",
                {"--descriptor", "a", "--descriptor-hex", "b"},
                "one report descriptor, give --descriptor or --descriptor-hex once"},
        Refused{"VendorBeyond16Bits",
                {"--descriptor", "d", "--vendor", "0x10000"},
                "invalid value '0x10000' for --vendor (0 to 0xFFFF)"},
        Refused{"ProductNotANumber",
                {"--descriptor", "d", "--product", "mouse"},
                "invalid value 'mouse' for --product (0 to 0xFFFF)"},
        Refused{
            "UnknownOperation",
            {"--descriptor", "d", "--operations", "get-feature,reset"},
            "unknown operation 'reset' in --operations (get-feature, set-feature, write, input-on-demand or "
            "none)"},
        Refused{"EmptyOperation",
                {"--descriptor", "d", "--operations", "write,"},
                "unknown operation '' in --operations (get-feature, set-feature, write, input-on-demand or "
                "none)"},
        Refused{"NoAnswers",
                {"--descriptor", "d", "--answers", "0"},
                "invalid value '0' for --answers (1 or more)"},
        Refused{"DurationNotANumber",
                {"--descriptor", "d", "--duration", "1s"},
                "invalid value '1s' for --duration"},
        Refused{"DemoWithOthers", {"--demo", "--vendor", "1"}, "--demo brings its own device, give it alone"},
        Refused{"MissingValue", {"--rules"}, "missing value for --rules"},
        Refused{"UnknownOption", {"--pads", "2"}, "unknown option '--pads'"}),
    [](const auto& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace quorv::host

#include "host_options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quorv::host {
namespace {

using Args = std::vector<std::string>;

TEST(HostOptions, SeparatesTheHostsOptionsFromTheHelpers) {
  auto options = parse_host_options({"--helper", "bin/helper", "--frames", "120", "--control", "keyframe",
                                     "--codec", "h264", "--control", "qp:30", "--", "--width", "1280"});
  ASSERT_TRUE(options) << options.error().chain();
  EXPECT_EQ(options->helper_path, "bin/helper");
  EXPECT_EQ(options->stop_after_frames, 120u);
  ASSERT_EQ(options->controls.size(), 2u);
  EXPECT_EQ(options->controls[1],
            encode::EncoderControl(encode::SetRateControl{encode::ConstantQpControl{30}}));
  EXPECT_EQ(options->helper_options, (Args{"--codec", "h264", "--width", "1280"}));
}

struct SplitCase {
  const char* name;
  Args arguments;
  Args helper_options;
};

void PrintTo(const SplitCase& c, std::ostream* out) {
  *out << c.name;
}

class HostOptionsSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(HostOptionsSplit, HandsTheHelperEverythingThatIsNotTheHosts) {
  auto options = parse_host_options(GetParam().arguments);
  ASSERT_TRUE(options) << options.error().chain();
  EXPECT_EQ(options->helper_path, "h");
  EXPECT_EQ(options->helper_options, GetParam().helper_options);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, HostOptionsSplit,
    ::testing::Values(SplitCase{"OnlyTheHosts", {"--helper", "h", "--duration-ms", "10"}, {}},
                      // After "--" even the host's own names are the helper's.
                      SplitCase{"DoubleDashEndsTheHostsOptions",
                                {"--helper", "h", "--", "--frames", "2"},
                                {"--frames", "2"}},
                      // A word without "--" starts the helper's options, and it stays with them.
                      SplitCase{"PlainWordStartsTheHelpersOptions",
                                {"--helper", "h", "h264", "--frames", "2"},
                                {"h264", "--frames", "2"}},
                      SplitCase{"UnknownPairsPassThroughInOrder",
                                {"--width", "1280", "--helper", "h", "--height", "720"},
                                {"--width", "1280", "--height", "720"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(HostOptions, ReadsEveryNumberIntoItsField) {
  auto options = parse_host_options({"--helper", "h", "--frames", "18446744073709551615", "--duration-ms",
                                     "4294967295", "--control-after-frames", "7"});
  ASSERT_TRUE(options) << options.error().chain();
  EXPECT_EQ(options->stop_after_frames, 18446744073709551615u);
  EXPECT_EQ(options->duration_ms, 4294967295u);
  EXPECT_EQ(options->control_after_frames, 7u);
}

struct RejectedCase {
  const char* name;
  Args arguments;
  const char* message;
};

void PrintTo(const RejectedCase& c, std::ostream* out) {
  *out << c.name;
}

class HostOptionsRejected : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(HostOptionsRejected, SaysWhatIsMissingOrBad) {
  auto options = parse_host_options(GetParam().arguments);
  ASSERT_FALSE(options);
  EXPECT_EQ(options.error().chain(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, HostOptionsRejected,
    ::testing::Values(
        RejectedCase{"NoHelper", {}, "missing --helper PATH"},
        RejectedCase{"HelperWithoutValue", {"--helper"}, "missing value for --helper"},
        // The helper's own options need their value too before they are handed on.
        RejectedCase{"HelperOptionWithoutValue", {"--helper", "h", "--codec"}, "missing value for --codec"},
        RejectedCase{
            "WordForFrames", {"--helper", "h", "--frames", "many"}, "invalid value 'many' for --frames"},
        RejectedCase{"SignedFrames", {"--helper", "h", "--frames", "+5"}, "invalid value '+5' for --frames"},
        RejectedCase{"DurationPastItsWidth",
                     {"--helper", "h", "--duration-ms", "4294967296"},
                     "invalid value '4294967296' for --duration-ms"},
        RejectedCase{"EmptyControlAfterFrames",
                     {"--helper", "h", "--control-after-frames", ""},
                     "invalid value '' for --control-after-frames"},
        RejectedCase{"UnknownControl",
                     {"--helper", "h", "--control", "pause"},
                     "unknown control message 'pause' (expected keyframe, invalidate:FIRST:LAST[:GOOD], ltr, "
                     "interval:N, bitrate:BPS or qp:N)"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorv::host

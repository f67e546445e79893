#include "host_options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quorv::host {
namespace {

using Args = std::vector<std::string>;

TEST(HostOptions, ReadsEveryOptionIntoItsFieldAndHandsTheRestToTheHelper) {
  auto options =
      parse_host_options({"--helper",      "bin/helper",   "--frames",       "18446744073709551615",
                          "--duration-ms", "4294967295",   "--exit-wait-ms", "250",
                          "--control-at",  "0:keyframe",   "--codec",        "h264",
                          "--control-at",  "1500ms:qp:30", "--env",          "QUORV_WINDOWS_ENCODER=software",
                          "--env",         "EMPTY=",       "--env",          "WITH=EQUALS=INSIDE",
                          "--out",         "a.h264",       "--png",          "last.png",
                          "--json",        "run.json",     "--verbose",      "--",
                          "--width",       "1280"});
  ASSERT_TRUE(options) << options.error().chain();
  EXPECT_FALSE(options->show_help);
  EXPECT_EQ(options->helper_path, "bin/helper");
  EXPECT_EQ(options->stop_after_frames, 18446744073709551615u);
  EXPECT_EQ(options->duration_ms, 4294967295u);
  EXPECT_EQ(options->exit_wait_ms, 250u);
  EXPECT_EQ(options->controls, (std::vector<ScheduledControl>{
                                   {{ControlTrigger::Kind::AfterFrames, 0}, encode::RequestKeyframe{}},
                                   {{ControlTrigger::Kind::AfterFirstFrameMs, 1500},
                                    encode::SetRateControl{encode::ConstantQpControl{30}}}}));
  EXPECT_EQ(options->environment,
            (std::vector<EnvironmentSetting>{
                {"QUORV_WINDOWS_ENCODER", "software"}, {"EMPTY", ""}, {"WITH", "EQUALS=INSIDE"}}));
  EXPECT_EQ(options->stream_path, "a.h264");
  EXPECT_EQ(options->png_path, "last.png");
  EXPECT_EQ(options->json_path, "run.json");
  EXPECT_TRUE(options->verbose);
  EXPECT_EQ(options->helper_options, (Args{"--codec", "h264", "--width", "1280"}));
}

TEST(HostOptions, HelpNeedsNothingElseAndIgnoresWhatFollows) {
  for (const Args& arguments : {Args{"--help"}, Args{"--frames", "2", "--help", "--frames"}}) {
    auto options = parse_host_options(arguments);
    ASSERT_TRUE(options) << options.error().chain();
    EXPECT_TRUE(options->show_help);
  }
}

TEST(HostOptions, DefaultsWithOnlyTheHelper) {
  auto options = parse_host_options({"--helper", "h"});
  ASSERT_TRUE(options) << options.error().chain();
  EXPECT_EQ(options->stop_after_frames, 0u);
  EXPECT_EQ(options->duration_ms, 3000u);
  EXPECT_EQ(options->exit_wait_ms, 10000u);
  EXPECT_TRUE(options->controls.empty());
  EXPECT_TRUE(options->environment.empty());
  EXPECT_FALSE(options->stream_path || options->png_path || options->json_path || options->verbose);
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
    ::testing::Values(SplitCase{"OnlyTheHosts", {"--helper", "h", "--duration-ms", "10", "--verbose"}, {}},
                      // After "--" even the host's own names are the helper's.
                      SplitCase{"DoubleDashEndsTheHostsOptions",
                                {"--helper", "h", "--", "--frames", "2", "--help"},
                                {"--frames", "2", "--help"}},
                      // A word without "--" starts the helper's options, and it stays with them.
                      SplitCase{"PlainWordStartsTheHelpersOptions",
                                {"--helper", "h", "h264", "--frames", "2"},
                                {"h264", "--frames", "2"}},
                      SplitCase{"UnknownPairsPassThroughInOrder",
                                {"--width", "1280", "--helper", "h", "--height", "720"},
                                {"--width", "1280", "--height", "720"}}),
    [](const auto& test) { return std::string(test.param.name); });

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
        RejectedCase{"VerboseIsNoHelper", {"--verbose"}, "missing --helper PATH"},
        RejectedCase{"HelperWithoutValue", {"--helper"}, "missing value for --helper"},
        // The helper's own options need their value too before they are handed on.
        RejectedCase{"HelperOptionWithoutValue", {"--helper", "h", "--codec"}, "missing value for --codec"},
        RejectedCase{
            "WordForFrames", {"--helper", "h", "--frames", "many"}, "invalid value 'many' for --frames"},
        RejectedCase{"SignedFrames", {"--helper", "h", "--frames", "+5"}, "invalid value '+5' for --frames"},
        RejectedCase{"DurationPastItsWidth",
                     {"--helper", "h", "--duration-ms", "4294967296"},
                     "invalid value '4294967296' for --duration-ms"},
        RejectedCase{"EnvWithoutEquals",
                     {"--helper", "h", "--env", "QUORV_WINDOWS_ENCODER"},
                     "invalid value 'QUORV_WINDOWS_ENCODER' for --env (expected NAME=VALUE)"},
        RejectedCase{"EnvWithoutName",
                     {"--helper", "h", "--env", "=x"},
                     "invalid value '=x' for --env (expected NAME=VALUE)"},
        RejectedCase{"EmptyOut", {"--helper", "h", "--out", ""}, "invalid value '' for --out"},
        RejectedCase{"ScheduleWithoutWhen",
                     {"--helper", "h", "--control-at", "keyframe"},
                     "invalid control schedule 'keyframe' (expected FRAME:MESSAGE or MSms:MESSAGE)"},
        RejectedCase{"UnknownScheduledControl",
                     {"--helper", "h", "--control-at", "3:pause"},
                     "unknown control message 'pause' (expected keyframe, invalidate:FIRST:LAST[:GOOD], ltr, "
                     "interval:N, bitrate:BPS or qp:N)"},
        RejectedCase{"ControlIsGone",
                     {"--helper", "h", "--control", "keyframe"},
                     "--control is gone: schedule each message with --control-at FRAME:MESSAGE"},
        RejectedCase{
            "ControlAfterFramesIsGone",
            {"--helper", "h", "--control-after-frames", "7"},
            "--control-after-frames is gone: schedule each message with --control-at FRAME:MESSAGE"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorv::host

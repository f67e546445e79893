#include "host_options.h"

#include <gtest/gtest.h>

namespace quorv::host {
namespace {

TEST(HostOptions, SeparatesTheHostsOptionsFromTheHelpers) {
  auto options = parse_host_options({"--helper", "bin/helper", "--frames", "120", "--control", "keyframe",
                                     "--codec", "h264", "--control", "qp:30", "--", "--width", "1280"});
  ASSERT_TRUE(options) << options.error().chain();
  EXPECT_EQ(options->helper_path, "bin/helper");
  EXPECT_EQ(options->stop_after_frames, 120u);
  ASSERT_EQ(options->controls.size(), 2u);
  EXPECT_EQ(options->controls[1],
            encode::EncoderControl(encode::SetRateControl{encode::ConstantQpControl{30}}));
  EXPECT_EQ(options->helper_options, (std::vector<std::string>{"--codec", "h264", "--width", "1280"}));
}

TEST(HostOptions, RejectsMissingOrBadValues) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{}, "missing --helper PATH"},
      {{"--helper"}, "missing value for --helper"},
      {{"--helper", "h", "--frames", "many"}, "invalid value 'many' for --frames"},
      {{"--helper", "h", "--control", "pause"}, nullptr},
  };
  for (const auto& each : cases) {
    auto options = parse_host_options(each.arguments);
    ASSERT_FALSE(options);
    if (each.message != nullptr) {
      EXPECT_EQ(options.error().chain(), each.message);
    }
  }
}

}  // namespace
}  // namespace quorv::host

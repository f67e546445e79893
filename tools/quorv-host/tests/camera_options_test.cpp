#include "camera_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorv::host {
namespace {

using Args = std::vector<std::string>;
using vcam::CameraFormat;

TEST(CameraOptions, ReadsFormatsAndLimits) {
  auto options =
      parse_camera_options({"--formats", "1280x720@30,640x360@30/1", "--events", "2", "--duration", "10"});
  ASSERT_TRUE(options) << options.error().chain();
  EXPECT_EQ(options->formats, (std::vector<CameraFormat>{{1280, 720, 30, 1}, {640, 360, 30, 1}}));
  EXPECT_EQ(options->max_events, 2u);
  EXPECT_EQ(options->duration_seconds, 10u);
}

TEST(CameraOptions, WithoutLimitsRunsUntilInterrupted) {
  auto options = parse_camera_options({"--formats", "640x360@30"});
  ASSERT_TRUE(options) << options.error().chain();
  EXPECT_FALSE(options->max_events);
  EXPECT_FALSE(options->duration_seconds);
}

TEST(CameraOptions, ReadsOneStreamToServe) {
  auto file = parse_camera_options({"--formats", "320x180@30", "--h264", "clip.h264", "--loop"});
  ASSERT_TRUE(file) << file.error().chain();
  EXPECT_EQ(file->h264_path, "clip.h264");
  EXPECT_TRUE(file->loop);
  EXPECT_FALSE(file->helper_path);
  auto helper = parse_camera_options({"--formats", "1280x720@30", "--from-helper", "quorv-wgc-helper"});
  ASSERT_TRUE(helper) << helper.error().chain();
  EXPECT_EQ(helper->helper_path, "quorv-wgc-helper");
  EXPECT_FALSE(helper->h264_path);
  EXPECT_FALSE(helper->loop);
}

TEST(CameraOptions, HelpNeedsNothingElse) {
  auto options = parse_camera_options({"--help"});
  ASSERT_TRUE(options) << options.error().chain();
  EXPECT_TRUE(options->show_help);
}

std::string formats_text(std::size_t count) {
  std::string text = "640x360@30";
  for (std::size_t i = 1; i < count; ++i) text += ",640x360@30";
  return text;
}

TEST(CameraOptions, RefusesWhatTheCameraCannotBeOffered) {
  EXPECT_TRUE(parse_camera_options({"--formats", formats_text(vcam::kMaxFormatCount)}));
  const struct {
    Args arguments;
    std::string message;
  } cases[] = {
      {{}, "missing --formats LIST"},
      {{"--events", "2"}, "missing --formats LIST"},
      {{"--formats", "1280x720@30,640x360"},
       "invalid value for --formats: invalid camera format '640x360' (expected WIDTHxHEIGHT@RATE or "
       "WIDTHxHEIGHT@NUM/DEN, each above 0)"},
      {{"--formats", formats_text(vcam::kMaxFormatCount + 1)}, "--formats lists 65 formats, at most 64 fit"},
      {{"--formats", "640x360@30", "--events", "two"}, "invalid value 'two' for --events"},
      {{"--formats", "640x360@30", "--duration", "-1"}, "invalid value '-1' for --duration"},
      {{"--formats"}, "missing value for --formats"},
      {{"--formats", "640x360@30", "--helper", "x"}, "unknown option '--helper'"},
      {{"--formats", "640x360@30", "--h264", ""}, "invalid value '' for --h264"},
      {{"--formats", "640x360@30", "--loop"}, "--loop needs --h264 FILE"},
      {{"--formats", "640x360@30", "--h264", "a.h264", "--from-helper", "helper"},
       "--h264 and --from-helper are two streams, give one"},
  };
  for (const auto& c : cases) {
    auto options = parse_camera_options(c.arguments);
    ASSERT_FALSE(options) << c.message;
    EXPECT_EQ(options.error().chain(), c.message);
  }
}

}  // namespace
}  // namespace quorv::host

#include "frame_server_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorv::frame_server {
namespace {

using Args = std::vector<std::string>;

TEST(FrameServerOptions, DefaultsStartTheCurrentTypeForOneSecond) {
  auto options = parse_frame_server_options({});
  ASSERT_TRUE(options) << options.error().chain();
  EXPECT_FALSE(options->library_path);
  EXPECT_FALSE(options->list);
  EXPECT_FALSE(options->format);
  EXPECT_TRUE(options->starts());
  EXPECT_EQ(options->requests, 4u);
  EXPECT_EQ(options->duration_seconds, 1u);
  EXPECT_FALSE(options->max_frames);
}

TEST(FrameServerOptions, ReadsEveryOptionIntoItsField) {
  auto options = parse_frame_server_options({"--library", "camera.dll", "--list", "--format", "640x360@30",
                                             "--requests", "8", "--duration", "3", "--frames", "90", "--out",
                                             "frames.nv12", "--png", "last.png"});
  ASSERT_TRUE(options) << options.error().chain();
  EXPECT_EQ(options->library_path, "camera.dll");
  EXPECT_TRUE(options->list);
  EXPECT_EQ(options->format, FormatChoice(vcam::CameraFormat{640, 360, 30, 1}));
  EXPECT_TRUE(options->starts());
  EXPECT_EQ(options->requests, 8u);
  EXPECT_EQ(options->duration_seconds, 3u);
  EXPECT_EQ(options->max_frames, 90u);
  EXPECT_EQ(options->out_path, "frames.nv12");
  EXPECT_EQ(options->png_path, "last.png");
}

TEST(FrameServerOptions, AFormatIsAnIndexOrASizeAndRate) {
  auto by_index = parse_frame_server_options({"--format", "1"});
  ASSERT_TRUE(by_index) << by_index.error().chain();
  EXPECT_EQ(by_index->format, FormatChoice(std::uint32_t{1}));
  auto by_rate = parse_frame_server_options({"--format", "1920x1080@60000/1001"});
  ASSERT_TRUE(by_rate) << by_rate.error().chain();
  EXPECT_EQ(by_rate->format, FormatChoice(vcam::CameraFormat{1920, 1080, 60000, 1001}));
}

TEST(FrameServerOptions, ListAloneStartsNothing) {
  auto options = parse_frame_server_options({"--list"});
  ASSERT_TRUE(options) << options.error().chain();
  EXPECT_FALSE(options->starts());
}

TEST(FrameServerOptions, HelpIgnoresWhatFollows) {
  auto options = parse_frame_server_options({"--help", "--frames"});
  ASSERT_TRUE(options) << options.error().chain();
  EXPECT_TRUE(options->show_help);
}

TEST(FrameServerOptions, RefusesBadValuesNamingTheOption) {
  const struct {
    Args arguments;
    const char* message;
  } cases[] = {
      {{"--format", "640x360"},
       "invalid value for --format: invalid camera format '640x360' (expected WIDTHxHEIGHT@RATE or "
       "WIDTHxHEIGHT@NUM/DEN, each above 0)"},
      {{"--requests", "-1"}, "invalid value '-1' for --requests"},
      {{"--duration", "1.5"}, "invalid value '1.5' for --duration"},
      {{"--frames"}, "missing value for --frames"},
      {{"--library", ""}, "invalid value '' for --library"},
      {{"--out", ""}, "invalid value '' for --out"},
      {{"--png"}, "missing value for --png"},
      {{"--fps", "30"}, "unknown option '--fps'"},
  };
  for (const auto& c : cases) {
    auto options = parse_frame_server_options(c.arguments);
    ASSERT_FALSE(options) << c.message;
    EXPECT_EQ(options.error().chain(), c.message);
  }
}

}  // namespace
}  // namespace quorv::frame_server

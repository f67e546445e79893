// What the host reads of its helper's command line to know the stream it receives.

#include "stream_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorv::host {
namespace {

using wgc_ipc::Codec;

struct FormatCase {
  std::vector<std::string> helper_options;
  std::optional<StreamFormat> expected;  // nullopt: refused
  const char* description;
};

TEST(StreamFormat, FollowsTheHelpersOwnRules) {
  const FormatCase cases[] = {
      {{}, StreamFormat{Codec::H265, false}, "the helper's defaults"},
      {{"--codec", "h264"}, StreamFormat{Codec::H264, false}, "h264"},
      {{"--codec", "HEVC", "--hdr", "true"}, StreamFormat{Codec::H265, true}, "hevc in capitals, HDR"},
      {{"--codec", "Av1", "--width", "640"}, StreamFormat{Codec::AV1, false}, "av1 among other options"},
      {{"--codec", "h264", "--codec", "av1"}, StreamFormat{Codec::AV1, false}, "the last pair wins"},
      {{"--hdr", "true", "--hdr", "false"}, StreamFormat{Codec::H265, false}, "the last --hdr wins"},
      {{"--codec", "vp9"}, std::nullopt, "a codec the helper refuses"},
      {{"--hdr", "True"}, std::nullopt, "--hdr is case-sensitive"},
      {{"--codec"}, StreamFormat{Codec::H265, false}, "a name without a value is the helper's to refuse"},
  };
  for (const auto& c : cases) {
    const auto format = stream_format_of(c.helper_options);
    EXPECT_EQ(format.has_value(), c.expected.has_value()) << c.description;
    if (format && c.expected) {
      EXPECT_EQ(*format, *c.expected) << c.description;
    }
  }
}

TEST(StreamFormat, DescribesCodecAndDynamicRange) {
  EXPECT_EQ(describe({Codec::H264, false}), "H.264, SDR");
  EXPECT_EQ(describe({Codec::H265, true}), "H.265, HDR");
  EXPECT_EQ(describe({Codec::AV1, true}), "AV1, HDR");
}

}  // namespace
}  // namespace quorv::host

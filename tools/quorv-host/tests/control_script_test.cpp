#include "control_script.h"

#include <gtest/gtest.h>

namespace quorv::host {
namespace {

TEST(ControlScript, ParsesEveryMessageAndDescribesItBack) {
  const struct {
    const char* text;
    encode::EncoderControl control;
  } cases[] = {
      {"keyframe", encode::RequestKeyframe{}},
      {"ltr", encode::RefreshLongTermReference{}},
      {"invalidate:3:7", encode::InvalidateReferences{3, 7, std::nullopt}},
      {"invalidate:3:7:2", encode::InvalidateReferences{3, 7, 2}},
      {"interval:0", encode::SetFrameInterval{0}},
      {"bitrate:8000000", encode::SetRateControl{encode::BitrateControl{8000000}}},
      {"qp:51", encode::SetRateControl{encode::ConstantQpControl{51}}},
  };
  for (const auto& each : cases) {
    auto parsed = parse_control(each.text);
    ASSERT_TRUE(parsed) << each.text << ": " << parsed.error().chain();
    EXPECT_EQ(*parsed, each.control) << each.text;
    EXPECT_EQ(describe_control(*parsed), each.text);
  }
}

TEST(ControlScript, RejectsMalformedMessages) {
  for (const char* text : {"", "keyframe:1", "invalidate:1", "invalidate:1:2:3:4", "interval:256",
                           "interval:-1", "bitrate:", "bitrate:1e6", "qp:x", "pause"}) {
    EXPECT_FALSE(parse_control(text)) << text;
  }
}

}  // namespace
}  // namespace quorv::host

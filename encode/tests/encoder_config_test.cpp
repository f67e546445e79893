/*
 * Checks how EncoderConfig picks its starting rate control, the order of the RateControl
 * alternatives, and the codec names that to_string gives.
 */
#include "contract/encoder_config.h"

#include <gtest/gtest.h>

#include <variant>

namespace {

using quorv::encode::BitrateControl;
using quorv::encode::ConstantQpControl;
using quorv::encode::EncoderConfig;
using quorv::encode::RateControl;
using quorv::encode::VideoCodec;

TEST(EncoderConfig, StartsInConstantQpModeOnlyWhenAQpIsGiven) {
  struct Case {
    const char* name;
    std::optional<std::uint8_t> qp;
    RateControl expected;
  };
  const Case cases[] = {
      {"no QP: the bitrate", std::nullopt, BitrateControl{8'000'000}},
      {"a QP", std::uint8_t{23}, ConstantQpControl{23}},
      {"QP 0 is still a QP", std::uint8_t{0}, ConstantQpControl{0}},
  };
  // Bitrate stays 8'000'000 in every case, so the QP cases show that a set qp overrides it, with 0
  // still counting as set.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderConfig config;
    config.bitrate = 8'000'000;
    config.qp = c.qp;
    EXPECT_EQ(config.initial_rate_control(), c.expected);
  }
}

// Pins the alternative order: swapping BitrateControl and ConstantQpControl in RateControl would
// change these indices.
TEST(EncoderConfig, RateControlTagsAreTheVariantIndex) {
  EXPECT_EQ(RateControl{BitrateControl{1}}.index(), 0u);
  EXPECT_EQ(RateControl{ConstantQpControl{1}}.index(), 1u);
}

TEST(EncoderConfig, CodecsPrintUnderTheirLogNames) {
  EXPECT_EQ(to_string(VideoCodec::H264), "H264");
  EXPECT_EQ(to_string(VideoCodec::HEVC), "HEVC");
  EXPECT_EQ(to_string(VideoCodec::AV1), "AV1");
}

}  // namespace

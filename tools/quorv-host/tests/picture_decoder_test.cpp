// The picture decoder against a stream OpenH264's own encoder made; only builds with OpenH264 have it.

#include "picture_decoder.h"

#include <gtest/gtest.h>
#include <wels/codec_api.h>

#include <cstdint>
#include <vector>

namespace quorv::host {
namespace {

// Access units of a few frames of a flat grey picture with one bright square.
std::vector<std::vector<std::uint8_t>> encode_frames(int width, int height, int count) {
  ISVCEncoder* encoder = nullptr;
  EXPECT_EQ(WelsCreateSVCEncoder(&encoder), 0);
  if (encoder == nullptr) return {};
  int quiet = WELS_LOG_QUIET;
  encoder->SetOption(ENCODER_OPTION_TRACE_LEVEL, &quiet);
  SEncParamBase parameters{};
  parameters.iUsageType = SCREEN_CONTENT_REAL_TIME;
  parameters.iPicWidth = width;
  parameters.iPicHeight = height;
  parameters.iTargetBitrate = 500000;
  parameters.fMaxFrameRate = 30;
  EXPECT_EQ(encoder->Initialize(&parameters), 0);

  std::vector<std::uint8_t> y(static_cast<std::size_t>(width * height), 126);
  std::vector<std::uint8_t> chroma(static_cast<std::size_t>(width * height / 4), 128);
  std::vector<std::vector<std::uint8_t>> units;
  for (int frame = 0; frame < count; ++frame) {
    for (int row = 8; row < 24; ++row) {
      for (int column = 8 + frame; column < 24 + frame; ++column)
        y[static_cast<std::size_t>(row * width + column)] = 235;
    }
    SSourcePicture picture{};
    picture.iColorFormat = videoFormatI420;
    picture.iPicWidth = width;
    picture.iPicHeight = height;
    picture.iStride[0] = width;
    picture.iStride[1] = picture.iStride[2] = width / 2;
    picture.pData[0] = y.data();
    picture.pData[1] = picture.pData[2] = chroma.data();
    picture.uiTimeStamp = frame * 33;
    SFrameBSInfo info{};
    EXPECT_EQ(encoder->EncodeFrame(&picture, &info), 0);
    std::vector<std::uint8_t> unit;
    for (int layer = 0; layer < info.iLayerNum; ++layer) {
      const SLayerBSInfo& bits = info.sLayerInfo[layer];
      int size = 0;
      for (int nal = 0; nal < bits.iNalCount; ++nal) size += bits.pNalLengthInByte[nal];
      unit.insert(unit.end(), bits.pBsBuf, bits.pBsBuf + size);
    }
    if (!unit.empty()) units.push_back(std::move(unit));
  }
  encoder->Uninitialize();
  WelsDestroySVCEncoder(encoder);
  return units;
}

TEST(PictureDecoder, KeepsTheLatestPictureOfTheStreamsSize) {
  constexpr int kWidth = 176;
  constexpr int kHeight = 144;
  const auto units = encode_frames(kWidth, kHeight, 4);
  ASSERT_EQ(units.size(), 4u);
  auto decoder = PictureDecoder::create();
  ASSERT_TRUE(decoder) << decoder.error().chain();
  EXPECT_FALSE(decoder->last_picture());
  for (const auto& unit : units) ASSERT_TRUE(decoder->decode(unit));
  const auto& picture = decoder->last_picture();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, static_cast<std::uint32_t>(kWidth));
  EXPECT_EQ(picture->height, static_cast<std::uint32_t>(kHeight));
  ASSERT_EQ(picture->y.size(), static_cast<std::size_t>(kWidth * kHeight));
  EXPECT_EQ(picture->u.size(), static_cast<std::size_t>(kWidth * kHeight / 4));
  // The last frame's square sits 3 columns right of the first one's, and the decoder shows that frame.
  EXPECT_GT(picture->y[16 * kWidth + 26], 200);
  EXPECT_LT(picture->y[100 * kWidth + 100], 150);
}

TEST(PictureDecoder, RefusesBytesThatAreNoH264) {
  auto decoder = PictureDecoder::create();
  ASSERT_TRUE(decoder) << decoder.error().chain();
  const std::vector<std::uint8_t> garbage = {0, 0, 0, 1, 0x65, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(decoder->decode(garbage));
  EXPECT_FALSE(decoder->last_picture());
}

}  // namespace
}  // namespace quorv::host

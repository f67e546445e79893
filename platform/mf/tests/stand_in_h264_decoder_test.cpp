// What only the stand-in's H.264 decoder shows: its pictures are OpenH264's to the byte, and without low
// latency it holds a fixed number of them back.

#include <platform/sim/mf_control.h>
#include <wels/codec_api.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "h264_decoding_test_support.h"

namespace {

using namespace mf_testing;

// OpenH264's pictures of the same access units, as NV12 of their visible size.
std::vector<std::vector<BYTE>> DecodeDirectly(const std::vector<std::vector<BYTE>>& units) {
  ISVCDecoder* decoder = nullptr;
  EXPECT_EQ(WelsCreateDecoder(&decoder), 0);
  SDecodingParam parameters{};
  parameters.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
  EXPECT_EQ(decoder->Initialize(&parameters), 0);
  std::vector<std::vector<BYTE>> pictures;
  for (const auto& unit : units) {
    unsigned char* planes[3] = {};
    SBufferInfo info{};
    decoder->DecodeFrameNoDelay(unit.data(), static_cast<int>(unit.size()), planes, &info);
    if (info.iBufferStatus != 1) continue;
    const auto& buffer = info.UsrData.sSystemBuffer;
    const auto width = static_cast<std::size_t>(buffer.iWidth);
    const auto height = static_cast<std::size_t>(buffer.iHeight);
    std::vector<BYTE> nv12(width * height * 3 / 2);
    for (std::size_t row = 0; row < height; ++row) {
      std::memcpy(&nv12[row * width], planes[0] + row * static_cast<std::size_t>(buffer.iStride[0]), width);
    }
    for (std::size_t row = 0; row < height / 2; ++row) {
      for (std::size_t column = 0; column < width / 2; ++column) {
        const std::size_t at = row * static_cast<std::size_t>(buffer.iStride[1]) + column;
        nv12[width * height + row * width + 2 * column] = planes[1][at];
        nv12[width * height + row * width + 2 * column + 1] = planes[2][at];
      }
    }
    pictures.push_back(std::move(nv12));
  }
  decoder->Uninitialize();
  WelsDestroyDecoder(decoder);
  return pictures;
}

// The visible picture of an output laid out with its coded stride and height.
std::vector<BYTE> VisiblePart(const DecodedOutput& output) {
  const std::size_t width = static_cast<std::size_t>(output.layout.aperture.Area.cx);
  const std::size_t height = static_cast<std::size_t>(output.layout.aperture.Area.cy);
  const std::size_t stride = static_cast<std::size_t>(output.layout.stride);
  const std::size_t chroma = stride * output.layout.height;
  std::vector<BYTE> visible;
  for (std::size_t row = 0; row < height; ++row) {
    visible.insert(visible.end(), output.bytes.begin() + static_cast<std::ptrdiff_t>(row * stride),
                   output.bytes.begin() + static_cast<std::ptrdiff_t>(row * stride + width));
  }
  for (std::size_t row = 0; row < height / 2; ++row) {
    const std::size_t at = chroma + row * stride;
    visible.insert(visible.end(), output.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                   output.bytes.begin() + static_cast<std::ptrdiff_t>(at + width));
  }
  return visible;
}

class StandInH264Decoder : public TransformTest {
 protected:
  void SetUp() override {
    TransformTest::SetUp();
    if (HasFatalFailure()) return;
    decoder_ = FindH264Decoder();
    ASSERT_TRUE(decoder_);
  }
  void TearDown() override {
    decoder_.Reset();
    EXPECT_EQ(winsim::CountLiveMFObjects(), winsim::MFLiveObjects{});
    TransformTest::TearDown();
  }

  ComPtr<IMFTransform> decoder_;
};

TEST_F(StandInH264Decoder, PicturesAreOpenH264sOwnWithBlackPaddingToTheCodedSize) {
  const auto units = EncodeAccessUnits(100, 60, 4);
  ASSERT_EQ(units.size(), 4u);
  const auto expected = DecodeDirectly(units);
  ConfigureDecoder(decoder_.Get(), {.width = 100, .height = 60});
  DecodeLoop loop(decoder_.Get());
  for (std::size_t i = 0; i < units.size(); ++i)
    loop.Feed(units[i], static_cast<LONGLONG>(i) * kFrameDuration);

  ASSERT_EQ(loop.outputs.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(VisiblePart(loop.outputs[i]), expected[i]) << "picture " << i;
    const std::vector<BYTE>& bytes = loop.outputs[i].bytes;
    EXPECT_EQ(bytes[100], 16) << "luma right of the picture";
    EXPECT_EQ(bytes[112 * 60], 16) << "luma below the picture";
    EXPECT_EQ(bytes.back(), 128) << "chroma below the picture";
  }
}

TEST_F(StandInH264Decoder, WithoutLowLatencyTwoPicturesWaitForMoreInput) {
  const auto units = EncodeAccessUnits(160, 96, 3);
  ASSERT_EQ(units.size(), 3u);
  ConfigureDecoder(decoder_.Get(), {.low_latency = false});
  DecodeLoop loop(decoder_.Get());
  loop.Feed(units[0], 0);
  loop.Feed(units[1], kFrameDuration);
  EXPECT_TRUE(loop.outputs.empty());
  loop.Feed(units[2], 2 * kFrameDuration);
  ASSERT_EQ(loop.outputs.size(), 1u);
  EXPECT_EQ(loop.outputs[0].time, 0);
}

TEST_F(StandInH264Decoder, DamagedInputIsTakenWithoutAPicture) {
  ConfigureDecoder(decoder_.Get(), {});
  const std::vector<BYTE> noise = {0, 0, 0, 1, 0x65, 0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(decoder_->ProcessInput(0, SampleWith(noise, 0, kFrameDuration).Get(), 0), S_OK);
  ComPtr<IMFSample> sample;
  EXPECT_EQ(PullOutput(decoder_.Get(), &sample), MF_E_TRANSFORM_NEED_MORE_INPUT);
}

}  // namespace

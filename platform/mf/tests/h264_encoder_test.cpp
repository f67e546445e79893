// The software H.264 encoder as our code uses it: the output type before the input type, codec
// properties through ICodecAPI, NV12 pictures in and Annex B access units out into samples the caller
// provides.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "h264_test_support.h"

namespace {

using namespace mf_testing;

class H264Encoder : public TransformTest {
 protected:
  void SetUp() override {
    TransformTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    CreateOrSkip(CLSID_MSH264EncoderMFT, &encoder_);
  }

  static std::size_t TotalBytes(const std::vector<EncodedPicture>& pictures, std::size_t from = 0) {
    std::size_t total = 0;
    for (std::size_t i = from; i < pictures.size(); ++i) total += pictures[i].bytes.size();
    return total;
  }

  void TearDown() override {
    encoder_.Reset();
    TransformTest::TearDown();
  }

  ComPtr<IMFTransform> encoder_;
};

TEST_F(H264Encoder, TakesTheOutputTypeFirstAndThenOffersInputsOfItsSize) {
  const EncoderSetup setup;
  ComPtr<IMFMediaType> nv12 = VideoType(
      {.subtype = MFVideoFormat_NV12, .width = setup.width, .height = setup.height, .fps = setup.fps});
  ComPtr<IMFMediaType> offered;
  EXPECT_EQ(encoder_->SetInputType(0, nv12.Get(), 0), MF_E_TRANSFORM_TYPE_NOT_SET);
  EXPECT_EQ(encoder_->GetInputAvailableType(0, 0, offered.GetAddressOf()), MF_E_TRANSFORM_TYPE_NOT_SET);
  ASSERT_EQ(encoder_->SetOutputType(0,
                                    VideoType({.subtype = MFVideoFormat_H264,
                                               .width = setup.width,
                                               .height = setup.height,
                                               .fps = setup.fps,
                                               .bitrate = setup.bitrate})
                                        .Get(),
                                    0),
            S_OK);

  bool offers_nv12 = false;
  DWORD index = 0;
  HRESULT hr = S_OK;
  while ((hr = encoder_->GetInputAvailableType(0, index, offered.ReleaseAndGetAddressOf())) == S_OK) {
    GUID subtype{};
    UINT32 width = 0, height = 0, numerator = 0, denominator = 0;
    EXPECT_EQ(offered->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
    EXPECT_EQ(MFGetAttributeSize(offered.Get(), MF_MT_FRAME_SIZE, &width, &height), S_OK);
    EXPECT_EQ(MFGetAttributeRatio(offered.Get(), MF_MT_FRAME_RATE, &numerator, &denominator), S_OK);
    EXPECT_EQ(width, setup.width);
    EXPECT_EQ(height, setup.height);
    EXPECT_EQ(numerator, setup.fps * denominator);
    offers_nv12 = offers_nv12 || subtype == MFVideoFormat_NV12;
    ++index;
  }
  EXPECT_EQ(hr, MF_E_NO_MORE_TYPES);
  EXPECT_TRUE(offers_nv12);

  EXPECT_EQ(encoder_->SetInputType(0,
                                   VideoType({.subtype = MFVideoFormat_NV12,
                                              .width = setup.width * 2,
                                              .height = setup.height,
                                              .fps = setup.fps})
                                       .Get(),
                                   0),
            MF_E_INVALIDMEDIATYPE);
  EXPECT_EQ(encoder_->SetInputType(0, nv12.Get(), 0), S_OK);
}

TEST_F(H264Encoder, TheOutputTypeCarriesTheSequenceHeaderOfItsProfile) {
  for (const UINT32 profile : {UINT32{eAVEncH264VProfile_Base}, UINT32{eAVEncH264VProfile_High}}) {
    SCOPED_TRACE(profile);
    ComPtr<IMFTransform> encoder = Create(CLSID_MSH264EncoderMFT);
    ASSERT_TRUE(encoder);
    Configure(encoder.Get(), EncoderSetup{.profile = profile});
    ComPtr<IMFMediaType> current;
    ASSERT_EQ(encoder->GetOutputCurrentType(0, current.GetAddressOf()), S_OK);
    UINT32 size = 0;
    ASSERT_EQ(current->GetBlobSize(MF_MT_MPEG_SEQUENCE_HEADER, &size), S_OK);
    std::vector<BYTE> header(size);
    ASSERT_EQ(current->GetBlob(MF_MT_MPEG_SEQUENCE_HEADER, header.data(), size, nullptr), S_OK);
    const std::vector<int> types = NalTypes(header);
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(types[0], 7) << "SPS first";
    EXPECT_NE(std::find(types.begin(), types.end(), 8), types.end()) << "a PPS";
    // profile_idc is the SPS's first byte after its NAL header.
    constexpr BYTE kStartCode[] = {0, 0, 1};
    const auto sps = std::search(header.begin(), header.end(), std::begin(kStartCode), std::end(kStartCode));
    ASSERT_LT(sps + 4, header.end());
    EXPECT_EQ(*(sps + 4), profile);
  }
}

TEST_F(H264Encoder, LowLatencyGivesOneOutputPerInputWithItsTimingAndKeyFramesOnRequest) {
  const EncoderSetup setup{.low_latency = true};
  Configure(encoder_.Get(), setup);
  ASSERT_EQ(encoder_->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0), S_OK);
  ASSERT_EQ(encoder_->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0), S_OK);
  constexpr UINT32 kForcedAt = 6;
  for (UINT32 i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    if (i == kForcedAt) {
      ASSERT_EQ(SetCodecValue(encoder_.Get(), CODECAPI_AVEncVideoForceKeyFrame, VT_UI4, 1), S_OK);
    }
    ComPtr<IMFSample> input =
        SampleWith(Nv12Picture(setup.width, setup.height, i), LONGLONG{i} * kFrameDuration, kFrameDuration);
    ASSERT_EQ(encoder_->ProcessInput(0, input.Get(), 0), S_OK);
    EncodedPicture picture;
    ASSERT_EQ(PullPicture(encoder_.Get(), &picture), S_OK);
    EXPECT_EQ(picture.time, LONGLONG{i} * kFrameDuration);
    EXPECT_EQ(picture.duration, kFrameDuration);
    const bool key = i == 0 || i == kForcedAt;
    EXPECT_EQ(picture.clean_point, key);
    const std::vector<int> types = NalTypes(picture.bytes);
    EXPECT_EQ(std::find(types.begin(), types.end(), 5) != types.end(), key) << "IDR slice";
    EXPECT_EQ(PullPicture(encoder_.Get(), &picture), MF_E_TRANSFORM_NEED_MORE_INPUT);
  }
  EXPECT_EQ(encoder_->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0), S_OK);
}

TEST_F(H264Encoder, ADrainHandsOutEveryHeldPicture) {
  const EncoderSetup setup{.low_latency = false};
  Configure(encoder_.Get(), setup);
  constexpr UINT32 kPictures = 8;
  const std::vector<EncodedPicture> pictures = EncodeAndDrain(encoder_.Get(), setup, 0, kPictures);
  ASSERT_EQ(pictures.size(), kPictures);
  for (UINT32 i = 0; i < kPictures; ++i) EXPECT_EQ(pictures[i].time, LONGLONG{i} * kFrameDuration);
}

TEST_F(H264Encoder, AFlushDropsHeldPictures) {
  const EncoderSetup setup{.low_latency = false};
  Configure(encoder_.Get(), setup);
  ComPtr<IMFSample> input = SampleWith(Nv12Picture(setup.width, setup.height, 0), 0, kFrameDuration);
  ASSERT_EQ(encoder_->ProcessInput(0, input.Get(), 0), S_OK);
  ASSERT_EQ(encoder_->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0), S_OK);
  EncodedPicture picture;
  EXPECT_EQ(PullPicture(encoder_.Get(), &picture), MF_E_TRANSFORM_NEED_MORE_INPUT);
}

TEST_F(H264Encoder, AMeanBitRateSetWhileStreamingSteersTheFollowingPictures) {
  const EncoderSetup setup{.width = 320, .height = 192, .bitrate = 4'000'000};
  Configure(encoder_.Get(), setup);
  const std::vector<EncodedPicture> high = EncodeAndDrain(encoder_.Get(), setup, 0, 30);
  ASSERT_EQ(SetCodecValue(encoder_.Get(), CODECAPI_AVEncCommonMeanBitRate, VT_UI4, 100'000), S_OK);
  const std::vector<EncodedPicture> low = EncodeAndDrain(encoder_.Get(), setup, 30, 30);
  ASSERT_EQ(high.size(), 30u);
  ASSERT_EQ(low.size(), 30u);
  // The first pictures of each run leave the rate control room to settle.
  EXPECT_LT(TotalBytes(low, 10) * 4, TotalBytes(high, 10));
}

TEST_F(H264Encoder, QualityModeWithALowerQpGivesMoreBytes) {
  std::vector<std::size_t> totals;
  for (const UINT64 qp : {UINT64{20}, UINT64{40}}) {
    const EncoderSetup setup{.rate_control = eAVEncCommonRateControlMode_Quality, .qp = qp};
    ComPtr<IMFTransform> encoder = Create(CLSID_MSH264EncoderMFT);
    ASSERT_TRUE(encoder);
    Configure(encoder.Get(), setup);
    totals.push_back(TotalBytes(EncodeAndDrain(encoder.Get(), setup, 0, 10)));
  }
  EXPECT_GT(totals[0], totals[1] * 2);
}

}  // namespace

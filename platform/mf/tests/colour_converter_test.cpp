// The colour converter as our code uses it: RGB32 pictures in, NV12 pictures of the same size out, one at
// a time, into samples the caller provides.

#include <gtest/gtest.h>
#include <platform/testing/stand_in_only.h>

#include <vector>

#include "transform_test_support.h"

namespace {

using namespace mf_testing;

constexpr UINT32 kWidth = 64;
constexpr UINT32 kHeight = 32;
constexpr DWORD kNv12Bytes = kWidth * kHeight * 3 / 2;

class ColourConverter : public TransformTest {
 protected:
  void SetUp() override {
    TransformTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    CreateOrSkip(CLSID_CColorConvertDMO, &converter_);
  }

  void SetTypes() {
    ASSERT_EQ(
        converter_->SetInputType(
            0,
            VideoType(
                {.subtype = MFVideoFormat_RGB32, .width = kWidth, .height = kHeight, .stride = kWidth * 4})
                .Get(),
            0),
        S_OK);
    ASSERT_EQ(converter_->SetOutputType(
                  0, VideoType({.subtype = MFVideoFormat_NV12, .width = kWidth, .height = kHeight}).Get(), 0),
              S_OK);
  }

  // A picture of one colour, given as B, G, R.
  static std::vector<BYTE> Uniform(BYTE b, BYTE g, BYTE r) {
    std::vector<BYTE> picture(std::size_t{kWidth} * kHeight * 4);
    for (std::size_t i = 0; i < picture.size(); i += 4) {
      picture[i] = b;
      picture[i + 1] = g;
      picture[i + 2] = r;
      picture[i + 3] = 0xFF;
    }
    return picture;
  }

  void TearDown() override {
    converter_.Reset();
    TransformTest::TearDown();
  }

  ComPtr<IMFTransform> converter_;
};

TEST_F(ColourConverter, OffersNv12OfTheInputsSizeAndAsksForWholePictures) {
  QUORV_STAND_IN_ONLY(
      "Wine's colour converter (on GStreamer) offers YV12 before NV12 and refuses these calls with other "
      "codes than Windows'");
  ComPtr<ICodecAPI> codec;
  EXPECT_EQ(converter_->QueryInterface(IID_PPV_ARGS(codec.GetAddressOf())), E_NOINTERFACE);
  ASSERT_EQ(converter_->SetInputType(
                0, VideoType({.subtype = MFVideoFormat_RGB32, .width = kWidth, .height = kHeight}).Get(), 0),
            S_OK);
  ComPtr<IMFMediaType> offered;
  ASSERT_EQ(converter_->GetOutputAvailableType(0, 0, offered.GetAddressOf()), S_OK);
  GUID subtype{};
  UINT32 width = 0, height = 0;
  EXPECT_EQ(offered->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
  EXPECT_EQ(MFGetAttributeSize(offered.Get(), MF_MT_FRAME_SIZE, &width, &height), S_OK);
  EXPECT_EQ(subtype, MFVideoFormat_NV12);
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);

  EXPECT_EQ(converter_->SetOutputType(0, offered.Get(), 0), S_OK);
  MFT_OUTPUT_STREAM_INFO info{};
  ASSERT_EQ(converter_->GetOutputStreamInfo(0, &info), S_OK);
  EXPECT_EQ(info.cbSize, kNv12Bytes);
  EXPECT_EQ(info.dwFlags & MFT_OUTPUT_STREAM_PROVIDES_SAMPLES, 0u);
  ComPtr<IMFMediaType> current;
  ASSERT_EQ(converter_->GetOutputCurrentType(0, current.GetAddressOf()), S_OK);
  EXPECT_EQ(current->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
  EXPECT_EQ(subtype, MFVideoFormat_NV12);
  EXPECT_EQ(converter_->GetInputStreamInfo(7, nullptr), MF_E_INVALIDSTREAMNUMBER);
}

TEST_F(ColourConverter, TakesOnePictureAtATimeAndCarriesItsTiming) {
  QUORV_STAND_IN_ONLY(
      "Wine's colour converter (on GStreamer) offers YV12 before NV12 and refuses these calls with other "
      "codes than Windows'");
  SetTypes();
  ComPtr<IMFSample> output;
  EXPECT_EQ(PullOutput(converter_.Get(), &output), MF_E_TRANSFORM_NEED_MORE_INPUT);
  ComPtr<IMFSample> input = SampleWith(Uniform(0, 0, 0), 1'000'000, 166'667);
  ASSERT_EQ(converter_->ProcessInput(0, input.Get(), 0), S_OK);
  EXPECT_EQ(converter_->ProcessInput(0, input.Get(), 0), MF_E_NOTACCEPTING);
  ASSERT_EQ(PullOutput(converter_.Get(), &output), S_OK);
  EXPECT_EQ(SampleBytes(output.Get()).size(), kNv12Bytes);
  LONGLONG time = 0, duration = 0;
  EXPECT_EQ(output->GetSampleTime(&time), S_OK);
  EXPECT_EQ(output->GetSampleDuration(&duration), S_OK);
  EXPECT_EQ(time, 1'000'000);
  EXPECT_EQ(duration, 166'667);
  EXPECT_EQ(PullOutput(converter_.Get(), &output), MF_E_TRANSFORM_NEED_MORE_INPUT);

  // A flush drops the picture that waits.
  ASSERT_EQ(converter_->ProcessInput(0, input.Get(), 0), S_OK);
  EXPECT_EQ(converter_->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0), S_OK);
  EXPECT_EQ(PullOutput(converter_.Get(), &output), MF_E_TRANSFORM_NEED_MORE_INPUT);
}

TEST_F(ColourConverter, RefusesAnOutputOfAnotherSizeAndInputBeforeTypes) {
  QUORV_STAND_IN_ONLY(
      "Wine's colour converter (on GStreamer) offers YV12 before NV12 and refuses these calls with other "
      "codes than Windows'");
  ComPtr<IMFSample> input = SampleWith(Uniform(0, 0, 0));
  EXPECT_EQ(converter_->ProcessInput(0, input.Get(), 0), MF_E_TRANSFORM_TYPE_NOT_SET);
  ASSERT_EQ(converter_->SetInputType(
                0, VideoType({.subtype = MFVideoFormat_RGB32, .width = kWidth, .height = kHeight}).Get(), 0),
            S_OK);
  EXPECT_EQ(
      converter_->SetOutputType(
          0, VideoType({.subtype = MFVideoFormat_NV12, .width = kWidth * 2, .height = kHeight}).Get(), 0),
      MF_E_INVALIDMEDIATYPE);
}

// Black and white are the ends of the limited range whatever the matrix.
TEST_F(ColourConverter, BlackAndWhiteBecomeTheEndsOfTheLimitedRange) {
  SetTypes();
  struct Case {
    BYTE rgb;
    BYTE y;
  };
  for (const Case c : {Case{0, 16}, Case{255, 235}}) {
    SCOPED_TRACE(int{c.rgb});
    ComPtr<IMFSample> input = SampleWith(Uniform(c.rgb, c.rgb, c.rgb));
    ASSERT_EQ(converter_->ProcessInput(0, input.Get(), 0), S_OK);
    ComPtr<IMFSample> output;
    ASSERT_EQ(PullOutput(converter_.Get(), &output), S_OK);
    const std::vector<BYTE> nv12 = SampleBytes(output.Get());
    ASSERT_EQ(nv12.size(), kNv12Bytes);
    const std::size_t luma = std::size_t{kWidth} * kHeight;
    for (std::size_t i = 0; i < nv12.size(); ++i) ASSERT_EQ(nv12[i], i < luma ? c.y : 128) << "byte " << i;
  }
}

}  // namespace

// The software H.264 decoder as our code finds and uses it: through MFTEnumEx, H.264 access units in and
// NV12 pictures out into samples the caller provides, with a new output type at every stream change.

#include <gtest/gtest.h>
#include <platform/testing/stand_in_only.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "h264_decoding_test_support.h"

namespace {

using namespace mf_testing;

// The activation objects MFTEnumEx found, each adopted with the reference the array held; the array is
// freed.
std::vector<ComPtr<IMFActivate>> Enumerate(UINT32 flags, const MFT_REGISTER_TYPE_INFO* input,
                                           const MFT_REGISTER_TYPE_INFO* output) {
  IMFActivate** activates = nullptr;
  UINT32 count = 0;
  EXPECT_EQ(MFTEnumEx(MFT_CATEGORY_VIDEO_DECODER, flags, input, output, &activates, &count), S_OK);
  EXPECT_EQ(activates == nullptr, count == 0);
  std::vector<ComPtr<IMFActivate>> found(count);
  for (UINT32 i = 0; i < count; ++i) *found[i].ReleaseAndGetAddressOf() = activates[i];
  CoTaskMemFree(activates);
  return found;
}

TEST_F(TransformTest, EnumerationFindsASynchronousH264DecoderThatActivatesOnce) {
  const MFT_REGISTER_TYPE_INFO h264{MFMediaType_Video, MFVideoFormat_H264};
  const MFT_REGISTER_TYPE_INFO nv12{MFMediaType_Video, MFVideoFormat_NV12};
  const auto found = Enumerate(MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_SORTANDFILTER, &h264, &nv12);
#if defined(_WIN32)
  if (found.empty()) GTEST_SKIP() << "this Windows lacks an H.264 decoder";
#endif
  ASSERT_FALSE(found.empty());
  EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const ComPtr<IMFActivate>& activate) {
    GUID clsid{};
    return SUCCEEDED(activate->GetGUID(MFT_TRANSFORM_CLSID_Attribute, &clsid)) &&
           clsid == CLSID_CMSH264DecoderMFT;
  }));

  IMFActivate* activate = found[0].Get();
  ComPtr<IMFTransform> first;
  ComPtr<IMFTransform> again;
  const HRESULT activated = activate->ActivateObject(IID_PPV_ARGS(first.GetAddressOf()));
#if defined(_WIN32)
  if (FAILED(activated)) GTEST_SKIP() << "this Windows lists a decoder it cannot make";
#endif
  ASSERT_EQ(activated, S_OK);
  ASSERT_EQ(activate->ActivateObject(IID_PPV_ARGS(again.GetAddressOf())), S_OK);
  EXPECT_EQ(first.Get(), again.Get());

  // No decoder takes raw pictures.
  EXPECT_TRUE(Enumerate(MFT_ENUM_FLAG_SYNCMFT, &nv12, nullptr).empty());

  QUORV_STAND_IN_ONLY("Wine's IMFActivate::DetachObject is a stub that answers E_NOTIMPL");
  EXPECT_EQ(activate->DetachObject(), S_OK);
  ASSERT_EQ(activate->ActivateObject(IID_PPV_ARGS(again.ReleaseAndGetAddressOf())), S_OK);
  EXPECT_NE(first.Get(), again.Get());
  EXPECT_EQ(activate->ShutdownObject(), S_OK);
}

class H264Decoder : public TransformTest {
 protected:
  void SetUp() override {
    TransformTest::SetUp();
    if (HasFatalFailure()) return;
    decoder_ = FindH264Decoder();
#if defined(_WIN32)
    if (!decoder_) GTEST_SKIP() << "this Windows lacks an H.264 decoder";
#endif
    ASSERT_TRUE(decoder_);
  }

  // Access units of the encoder's pictures; the case is skipped when the machine has no encoder.
  void Encode(UINT32 width, UINT32 height, UINT32 count, std::vector<std::vector<BYTE>>* units) {
    *units = EncodeAccessUnits(width, height, count);
#if defined(_WIN32)
    if (units->empty()) GTEST_SKIP() << "this Windows lacks the H.264 encoder that makes the stream";
#endif
    ASSERT_EQ(units->size(), count);
  }

  HRESULT PullStatus() {
    ComPtr<IMFSample> sample;
    return PullOutput(decoder_.Get(), &sample);
  }

  void TearDown() override {
    decoder_.Reset();
    TransformTest::TearDown();
  }

  ComPtr<IMFTransform> decoder_;
};

TEST_F(H264Decoder, TakesH264FirstAndOnlyThenOffersAndTakesNv12) {
  const ComPtr<IMFMediaType> nv12 = VideoType({.subtype = MFVideoFormat_NV12, .width = 160, .height = 96});
  ComPtr<IMFMediaType> offered;
  EXPECT_EQ(decoder_->SetOutputType(0, nv12.Get(), 0), MF_E_TRANSFORM_TYPE_NOT_SET);
  EXPECT_EQ(decoder_->GetOutputAvailableType(0, 0, offered.GetAddressOf()), MF_E_TRANSFORM_TYPE_NOT_SET);
  EXPECT_EQ(decoder_->SetInputType(0, nv12.Get(), 0), MF_E_INVALIDMEDIATYPE);
  ASSERT_EQ(decoder_->SetInputType(
                0, VideoType({.subtype = MFVideoFormat_H264, .width = 160, .height = 96}).Get(), 0),
            S_OK);
  ASSERT_EQ(decoder_->GetOutputAvailableType(0, 0, offered.GetAddressOf()), S_OK);
  UINT32 width = 0, height = 0;
  EXPECT_EQ(MFGetAttributeSize(offered.Get(), MF_MT_FRAME_SIZE, &width, &height), S_OK);
  EXPECT_EQ(width, 160u);
  EXPECT_EQ(height, 96u);
  EXPECT_EQ(decoder_->SetOutputType(0, nv12.Get(), 0), S_OK);
}

TEST_F(H264Decoder, TheFirstPictureChangesTheStreamToItsCodedSizeWithTheVisibleAperture) {
  std::vector<std::vector<BYTE>> units;
  Encode(100, 60, 3, &units);
  if (IsSkipped() || HasFatalFailure()) return;
  ConfigureDecoder(decoder_.Get(), {.width = 100, .height = 60});
  ASSERT_EQ(decoder_->ProcessInput(0, SampleWith(units[0], 0, kFrameDuration).Get(), 0), S_OK);

  ComPtr<IMFSample> sample;
  DWORD status = 0;
  EXPECT_EQ(PullOutput(decoder_.Get(), &sample, &status), MF_E_TRANSFORM_STREAM_CHANGE);
  EXPECT_EQ(status, DWORD{MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE});
  EXPECT_EQ(PullStatus(), MF_E_TRANSFORM_TYPE_NOT_SET) << "the output type is cleared";

  ComPtr<IMFMediaType> offered;
  ASSERT_EQ(decoder_->GetOutputAvailableType(0, 0, offered.GetAddressOf()), S_OK);
  GUID subtype{};
  EXPECT_EQ(offered->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
  EXPECT_EQ(subtype, MFVideoFormat_NV12);
  const OutputLayout layout = LayoutOf(offered.Get());
  EXPECT_EQ(layout.width, 112u);
  EXPECT_EQ(layout.height, 64u);
  EXPECT_EQ(layout.stride, 112);
  EXPECT_EQ(layout.aperture.Area.cx, 100);
  EXPECT_EQ(layout.aperture.Area.cy, 60);
  EXPECT_EQ(layout.aperture.OffsetX.value, 0);
  EXPECT_EQ(layout.aperture.OffsetY.value, 0);
  ASSERT_EQ(decoder_->SetOutputType(0, offered.Get(), 0), S_OK);

  MFT_OUTPUT_STREAM_INFO info{};
  ASSERT_EQ(decoder_->GetOutputStreamInfo(0, &info), S_OK);
  EXPECT_EQ(info.dwFlags & (MFT_OUTPUT_STREAM_PROVIDES_SAMPLES | MFT_OUTPUT_STREAM_CAN_PROVIDE_SAMPLES), 0u);
  EXPECT_GE(info.cbSize, 112u * 64u * 3u / 2u);
  ASSERT_EQ(PullOutput(decoder_.Get(), &sample), S_OK);
  EXPECT_EQ(SampleBytes(sample.Get()).size(), 112u * 64u * 3u / 2u);
  LONGLONG time = -1;
  EXPECT_EQ(sample->GetSampleTime(&time), S_OK);
  EXPECT_EQ(time, 0);
}

TEST_F(H264Decoder, ANewPictureSizeChangesTheStreamAgain) {
  std::vector<std::vector<BYTE>> small;
  Encode(160, 96, 2, &small);
  std::vector<std::vector<BYTE>> large;
  Encode(176, 144, 2, &large);
  if (IsSkipped() || HasFatalFailure()) return;
  ConfigureDecoder(decoder_.Get(), {.width = 160, .height = 96});
  DecodeLoop loop(decoder_.Get());
  LONGLONG time = 0;
  for (const auto* units : {&small, &large}) {
    for (const auto& unit : *units) loop.Feed(unit, time++ * kFrameDuration);
  }

  EXPECT_EQ(loop.stream_changes, 2);
  ASSERT_EQ(loop.outputs.size(), 4u);
  for (std::size_t i = 0; i < loop.outputs.size(); ++i) {
    const DecodedOutput& output = loop.outputs[i];
    const bool large_picture = i >= 2;
    EXPECT_EQ(output.time, static_cast<LONGLONG>(i) * kFrameDuration);
    EXPECT_EQ(output.layout.aperture.Area.cx, large_picture ? 176 : 160);
    EXPECT_EQ(output.layout.aperture.Area.cy, large_picture ? 144 : 96);
    EXPECT_EQ(output.bytes.size(), std::size_t{output.layout.width} * output.layout.height * 3 / 2);
  }
}

TEST_F(H264Decoder, APendingPictureRefusesInputUntilItIsTaken) {
  std::vector<std::vector<BYTE>> units;
  Encode(160, 96, 2, &units);
  if (IsSkipped() || HasFatalFailure()) return;
  ConfigureDecoder(decoder_.Get(), {});
  DecodeLoop loop(decoder_.Get());
  ASSERT_EQ(decoder_->ProcessInput(0, SampleWith(units[0], 0, kFrameDuration).Get(), 0), S_OK);

  ComPtr<IMFSample> second = SampleWith(units[1], kFrameDuration, kFrameDuration);
  EXPECT_EQ(decoder_->ProcessInput(0, second.Get(), 0), MF_E_NOTACCEPTING);
  DWORD input_status = MFT_INPUT_STATUS_ACCEPT_DATA;
  EXPECT_EQ(decoder_->GetInputStatus(0, &input_status), S_OK);
  EXPECT_EQ(input_status, 0u);
  loop.Pull();
  ASSERT_EQ(loop.outputs.size(), 1u);
  EXPECT_EQ(decoder_->ProcessInput(0, second.Get(), 0), S_OK);
  loop.Pull();
  EXPECT_EQ(loop.outputs.size(), 2u);
}

struct EndingCase {
  const char* name;
  std::vector<MFT_MESSAGE_TYPE> messages;
};

void PrintTo(const EndingCase& c, std::ostream* out) {
  *out << c.name;
}

class H264DecoderEnding : public H264Decoder, public ::testing::WithParamInterface<EndingCase> {};

// Without low latency a decoder may hold pictures back; a drain lets every one of them out, in order.
TEST_P(H264DecoderEnding, ADrainLetsOutEveryHeldPictureAndThenWantsInput) {
  constexpr UINT32 kPictures = 5;
  std::vector<std::vector<BYTE>> units;
  Encode(160, 96, kPictures, &units);
  if (IsSkipped() || HasFatalFailure()) return;
  ConfigureDecoder(decoder_.Get(), {.low_latency = false});
  DecodeLoop loop(decoder_.Get());
  for (UINT32 i = 0; i < kPictures; ++i) loop.Feed(units[i], LONGLONG{i} * kFrameDuration);
  for (const MFT_MESSAGE_TYPE message : GetParam().messages) {
    EXPECT_EQ(decoder_->ProcessMessage(message, 0), S_OK);
  }
  loop.Pull();

  ASSERT_EQ(loop.outputs.size(), kPictures);
  for (UINT32 i = 0; i < kPictures; ++i) EXPECT_EQ(loop.outputs[i].time, LONGLONG{i} * kFrameDuration);
  EXPECT_EQ(PullStatus(), MF_E_TRANSFORM_NEED_MORE_INPUT);
  EXPECT_EQ(decoder_->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Endings, H264DecoderEnding,
                         ::testing::Values(EndingCase{"Drain", {MFT_MESSAGE_COMMAND_DRAIN}},
                                           EndingCase{"EndOfStreamThenDrain",
                                                      {MFT_MESSAGE_NOTIFY_END_OF_STREAM,
                                                       MFT_MESSAGE_COMMAND_DRAIN}}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(H264Decoder, AFlushDropsHeldPicturesAndDecodingStartsAgainAtAKeyframe) {
  std::vector<std::vector<BYTE>> units;
  Encode(160, 96, 3, &units);
  if (IsSkipped() || HasFatalFailure()) return;
  ConfigureDecoder(decoder_.Get(), {.low_latency = false});
  DecodeLoop loop(decoder_.Get());
  for (UINT32 i = 0; i < 3; ++i) loop.Feed(units[i], LONGLONG{i} * kFrameDuration);
  const std::size_t before_flush = loop.outputs.size();
  ASSERT_EQ(decoder_->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0), S_OK);
  ASSERT_EQ(decoder_->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), S_OK);
  loop.Pull();
  EXPECT_EQ(loop.outputs.size(), before_flush) << "nothing held survives a flush";

  loop.Feed(units[0], 10 * kFrameDuration);
  ASSERT_EQ(decoder_->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), S_OK);
  loop.Pull();
  ASSERT_EQ(loop.outputs.size(), before_flush + 1);
  EXPECT_EQ(loop.outputs.back().time, 10 * kFrameDuration);
}

}  // namespace

// What only the stand-in's transforms can show: exact BT.709 values, OpenH264 decoding the encoder's
// stream back, the encoder's exact lookahead and input checks, scripted failures, the stream change
// control, what the encoder's control records of its types and inputs, and live counts.

#include <gtest/gtest.h>
#include <wels/codec_api.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "h264_test_support.h"
#include "platform/sim/call_script.h"
#include "platform/sim/mf_control.h"

namespace {

using namespace mf_testing;

class StandInTransform : public TransformTest {
 protected:
  void SetUp() override {
    TransformTest::SetUp();
    live_before_ = winsim::CountLiveMFObjects();
  }
  void TearDown() override {
    winsim::ClearCallScripts();
    EXPECT_EQ(winsim::CountLiveMFObjects(), live_before_) << "stand-in objects leaked";
    TransformTest::TearDown();
  }

 private:
  winsim::MFLiveObjects live_before_;
};

// Bytes in RGB32 memory order: blue, green, red, followed by a fourth byte that ConvertBlock sets
// to 0.
struct Bgr {
  BYTE b, g, r;
};

// Converts a 2x2 RGB32 picture; `pixels` top-left, top-right, bottom-left, bottom-right.
std::vector<BYTE> ConvertBlock(IMFTransform* converter, const Bgr (&pixels)[4], INT32 stride) {
  // 16 bytes: 2 rows of 2 pixels at 4 bytes each, so one row spans 8 bytes.
  std::vector<BYTE> rgb(16);
  for (int i = 0; i < 4; ++i) {
    // A bottom-up picture keeps its bottom row first.
    const int row = stride < 0 ? 1 - i / 2 : i / 2;
    // The offset is row*8 + column*4; for example, i=3 in a top-down picture goes to row 1, column
    // 1, offset 12.
    BYTE* pixel = &rgb[static_cast<std::size_t>(row * 8 + (i % 2) * 4)];
    pixel[0] = pixels[i].b;
    pixel[1] = pixels[i].g;
    pixel[2] = pixels[i].r;
    pixel[3] = 0;
  }
  // Both types are set again on every call, so one converter can serve every case.
  EXPECT_EQ(
      converter->SetInputType(
          0, VideoType({.subtype = MFVideoFormat_RGB32, .width = 2, .height = 2, .stride = stride}).Get(), 0),
      S_OK);
  EXPECT_EQ(converter->SetOutputType(
                0, VideoType({.subtype = MFVideoFormat_NV12, .width = 2, .height = 2}).Get(), 0),
            S_OK);
  EXPECT_EQ(converter->ProcessInput(0, SampleWith(rgb).Get(), 0), S_OK);
  ComPtr<IMFSample> output;
  EXPECT_EQ(PullOutput(converter, &output), S_OK);
  // An empty vector when no sample comes back makes the comparison fail instead of reading a null
  // sample.
  return output ? SampleBytes(output.Get()) : std::vector<BYTE>{};
}

TEST_F(StandInTransform, TheConverterUsesBt709InLimitedRangeAndAveragesChroma) {
  ComPtr<IMFTransform> converter = Create(CLSID_CColorConvertDMO);
  ASSERT_TRUE(converter);
  struct Case {
    const char* name;
    Bgr pixels[4];
    INT32 stride;
    std::vector<BYTE> nv12;  // Y of the four pixels, then Cb, Cr
  };
  constexpr Bgr kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0}, kWhite{255, 255, 255}, kBlack{0, 0, 0};
  // Chroma is the average over the block: for red over blue, Cb = (102+240)/2 = 171 and Cr =
  // (240+118)/2 = 179. The bottom-up case gives the same bytes, so the stride sign alone sets the
  // orientation.
  const Case cases[] = {
      {"white", {kWhite, kWhite, kWhite, kWhite}, 8, {235, 235, 235, 235, 128, 128}},
      {"black", {kBlack, kBlack, kBlack, kBlack}, 8, {16, 16, 16, 16, 128, 128}},
      {"red", {kRed, kRed, kRed, kRed}, 8, {63, 63, 63, 63, 102, 240}},
      {"green", {kGreen, kGreen, kGreen, kGreen}, 8, {173, 173, 173, 173, 42, 26}},
      {"blue", {kBlue, kBlue, kBlue, kBlue}, 8, {32, 32, 32, 32, 240, 118}},
      {"red over blue", {kRed, kRed, kBlue, kBlue}, 8, {63, 63, 32, 32, 171, 179}},
      {"red over blue, bottom-up", {kRed, kRed, kBlue, kBlue}, -8, {63, 63, 32, 32, 171, 179}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ConvertBlock(converter.Get(), c.pixels, c.stride), c.nv12);
  }
}

// Decodes an Annex B stream with OpenH264; the number of pictures and their size.
struct Decoded {
  int pictures = 0;
  int width = 0;
  int height = 0;
};

Decoded DecodeAll(const std::vector<EncodedPicture>& stream) {
  ISVCDecoder* decoder = nullptr;
  Decoded decoded;
  // If the decoder can't be created, zero pictures come back and the caller's count check fails.
  if (WelsCreateDecoder(&decoder) != 0) return decoded;
  int quiet = WELS_LOG_QUIET;
  decoder->SetOption(DECODER_OPTION_TRACE_LEVEL, &quiet);
  SDecodingParam params{};
  params.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
  EXPECT_EQ(decoder->Initialize(&params), 0);
  unsigned char* planes[3] = {};
  SBufferInfo info{};
  // A buffer status of 1 means a picture came out; the size recorded is the one from the latest
  // picture.
  auto count = [&] {
    if (info.iBufferStatus != 1) return false;
    ++decoded.pictures;
    decoded.width = info.UsrData.sSystemBuffer.iWidth;
    decoded.height = info.UsrData.sSystemBuffer.iHeight;
    return true;
  };
  for (const EncodedPicture& picture : stream) {
    // Reset before each call so a status left over from an earlier picture is never counted twice.
    info = SBufferInfo{};
    EXPECT_EQ(decoder->DecodeFrameNoDelay(picture.bytes.data(), static_cast<int>(picture.bytes.size()),
                                          planes, &info),
              dsErrorFree);
    count();
  }
  // A High profile stream may keep a picture back for reordering until the end.
  for (std::size_t flushed = 0; flushed < stream.size(); ++flushed) {
    info = SBufferInfo{};
    decoder->FlushFrame(planes, &info);
    if (!count()) break;
  }
  decoder->Uninitialize();
  WelsDestroyDecoder(decoder);
  return decoded;
}

TEST_F(StandInTransform, TheEncodersStreamDecodesToItsPictures) {
  for (const UINT32 profile : {UINT32{eAVEncH264VProfile_Base}, UINT32{eAVEncH264VProfile_High}}) {
    SCOPED_TRACE(profile);
    const EncoderSetup setup{.width = 176, .height = 144, .profile = profile, .gop_size = 4};
    ComPtr<IMFTransform> encoder = Create(CLSID_MSH264EncoderMFT);
    ASSERT_TRUE(encoder);
    Configure(encoder.Get(), setup);
    // The decoder must report twelve pictures of the configured 176x144 size.
    const std::vector<EncodedPicture> stream = EncodeAndDrain(encoder.Get(), setup, 0, 12);
    const Decoded decoded = DecodeAll(stream);
    EXPECT_EQ(decoded.pictures, 12);
    EXPECT_EQ(decoded.width, 176);
    EXPECT_EQ(decoded.height, 144);
    // Every GOP starts with a key picture.
    for (std::size_t i = 0; i < stream.size(); ++i) EXPECT_EQ(stream[i].clean_point, i % 4 == 0) << i;
  }
}

TEST_F(StandInTransform, WithoutLowLatencyTheEncoderHoldsTwoPictures) {
  const EncoderSetup setup{.low_latency = false};
  ComPtr<IMFTransform> encoder = Create(CLSID_MSH264EncoderMFT);
  ASSERT_TRUE(encoder);
  Configure(encoder.Get(), setup);
  EncodedPicture picture;
  std::vector<HRESULT> outputs;
  for (UINT32 i = 0; i < 4; ++i) {
    const HRESULT input =
        encoder->ProcessInput(0, SampleWith(Nv12Picture(setup.width, setup.height, i)).Get(), 0);
    // Output is pulled only after an accepted input; otherwise the input's own error is recorded.
    outputs.push_back(input == S_OK ? PullPicture(encoder.Get(), &picture) : input);
  }
  // The first two inputs yield nothing and the third and fourth each yield a picture: a lookahead
  // of two.
  const std::vector<HRESULT> expected = {MF_E_TRANSFORM_NEED_MORE_INPUT, MF_E_TRANSFORM_NEED_MORE_INPUT, S_OK,
                                         S_OK};
  EXPECT_EQ(outputs, expected);
  // Without pulling, a ready output refuses more input.
  ASSERT_EQ(encoder->ProcessInput(0, SampleWith(Nv12Picture(setup.width, setup.height, 4)).Get(), 0), S_OK);
  EXPECT_EQ(encoder->ProcessInput(0, SampleWith(Nv12Picture(setup.width, setup.height, 5)).Get(), 0),
            MF_E_NOTACCEPTING);
  DWORD status = 0;
  ASSERT_EQ(encoder->GetOutputStatus(&status), S_OK);
  EXPECT_EQ(status, DWORD{MFT_OUTPUT_STATUS_SAMPLE_READY});
}

TEST_F(StandInTransform, TheEncoderRefusesAPictureOfTheWrongLength) {
  const EncoderSetup setup;
  ComPtr<IMFTransform> encoder = Create(CLSID_MSH264EncoderMFT);
  ASSERT_TRUE(encoder);
  Configure(encoder.Get(), setup);
  const std::vector<BYTE> picture = Nv12Picture(setup.width, setup.height, 0);
  struct Case {
    std::size_t length;
    HRESULT expected;
  };
  for (const Case c :
       {Case{picture.size() - 1, MF_E_BUFFERTOOSMALL}, Case{picture.size() + 1, E_INVALIDARG}}) {
    std::vector<BYTE> bytes(c.length);
    EXPECT_EQ(encoder->ProcessInput(0, SampleWith(bytes).Get(), 0), c.expected) << c.length;
  }
  EncodedPicture output;
  // Neither wrong-length picture was taken in, so there is nothing to pull.
  EXPECT_EQ(PullPicture(encoder.Get(), &output), MF_E_TRANSFORM_NEED_MORE_INPUT);
}

TEST_F(StandInTransform, AScriptedFailureReturnsItsCodeAndChangesNothing) {
  constexpr HRESULT kError = E_FAIL;
  const EncoderSetup setup;
  ComPtr<IMFTransform> encoder = Create(CLSID_MSH264EncoderMFT);
  ASSERT_TRUE(encoder);
  Configure(encoder.Get(), setup);
  const auto target = winsim::TargetOf(encoder.Get());
  struct Case {
    const char* operation;
    std::function<HRESULT()> call;
  };
  ComPtr<IMFSample> input = SampleWith(Nv12Picture(setup.width, setup.height, 0));
  // SetInputType with nullptr would clear the type, and SetValue would force a key frame, if the
  // scripted failures didn't stop them.
  const Case cases[] = {
      {"IMFTransform::ProcessInput", [&] { return encoder->ProcessInput(0, input.Get(), 0); }},
      {"IMFTransform::SetInputType", [&] { return encoder->SetInputType(0, nullptr, 0); }},
      {"ICodecAPI::SetValue",
       [&] { return SetCodecValue(encoder.Get(), CODECAPI_AVEncVideoForceKeyFrame, VT_UI4, 1); }},
      {"IMFTransform::ProcessOutput",
       [&] {
         EncodedPicture picture;
         return PullPicture(encoder.Get(), &picture);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    winsim::FailCall(c.operation, static_cast<std::uint32_t>(kError), {.target = target});
    EXPECT_EQ(c.call(), kError);
  }
  // Nothing came in, the input type stayed and no key frame is pending.
  ASSERT_EQ(encoder->ProcessInput(0, input.Get(), 0), S_OK);
  EncodedPicture picture;
  ASSERT_EQ(PullPicture(encoder.Get(), &picture), S_OK);
  EXPECT_TRUE(picture.clean_point) << "the first picture";
  ASSERT_EQ(encoder->ProcessInput(0, input.Get(), 0), S_OK);
  ASSERT_EQ(PullPicture(encoder.Get(), &picture), S_OK);
  // The second picture is not a key picture, so the failed ForceKeyFrame left nothing pending.
  EXPECT_FALSE(picture.clean_point);

  winsim::FailCall("CoCreateInstance", static_cast<std::uint32_t>(kError));
  ComPtr<IMFTransform> refused;
  EXPECT_EQ(CoCreateInstance(CLSID_CColorConvertDMO, nullptr, CLSCTX_INPROC_SERVER,
                             IID_PPV_ARGS(refused.GetAddressOf())),
            kError);
  EXPECT_FALSE(refused);
  winsim::SucceedWithoutObject("CoCreateInstance");
  EXPECT_EQ(CoCreateInstance(CLSID_CColorConvertDMO, nullptr, CLSCTX_INPROC_SERVER,
                             IID_PPV_ARGS(refused.GetAddressOf())),
            S_OK);
  // Success without an object leaves the out pointer null.
  EXPECT_FALSE(refused) << "success without an object";
}

TEST_F(StandInTransform, AStreamChangeAsksForTheOutputTypeAgain) {
  const EncoderSetup setup;
  ComPtr<IMFTransform> encoder = Create(CLSID_MSH264EncoderMFT);
  ASSERT_TRUE(encoder);
  Configure(encoder.Get(), setup);
  ASSERT_EQ(encoder->ProcessInput(0, SampleWith(Nv12Picture(setup.width, setup.height, 0)).Get(), 0), S_OK);
  // Returns true because this transform is the encoder; the converter below returns false.
  ASSERT_TRUE(winsim::SignalOutputStreamChange(encoder.Get()));

  ComPtr<IMFSample> sample;
  DWORD status = 0;
  // The held picture is not delivered; instead the pull reports the change with the format-change
  // flag set.
  EXPECT_EQ(PullOutput(encoder.Get(), &sample, &status), MF_E_TRANSFORM_STREAM_CHANGE);
  EXPECT_EQ(status, DWORD{MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE});
  // The change unset the output type, so further pulls fail until a type is set again.
  EXPECT_EQ(PullOutput(encoder.Get(), &sample, &status), MF_E_TRANSFORM_TYPE_NOT_SET);

  ComPtr<IMFMediaType> offered;
  ASSERT_EQ(encoder->GetOutputAvailableType(0, 0, offered.GetAddressOf()), S_OK);
  // Setting the first offered type lets the picture held across the change come out.
  ASSERT_EQ(encoder->SetOutputType(0, offered.Get(), 0), S_OK);
  EncodedPicture picture;
  EXPECT_EQ(PullPicture(encoder.Get(), &picture), S_OK) << "the picture held across the change";
  EXPECT_EQ(PullPicture(encoder.Get(), &picture), MF_E_TRANSFORM_NEED_MORE_INPUT);

  ComPtr<IMFTransform> converter = Create(CLSID_CColorConvertDMO);
  EXPECT_FALSE(winsim::SignalOutputStreamChange(converter.Get()));
}

// The record is what the caller set, attribute for attribute, also what the encoder itself never reads;
// inputs count only when the encoder took them.
TEST_F(StandInTransform, TheLatestEncoderRecordsItsTypesAsSetAndWhichInputsWereDiscontinuous) {
  const EncoderSetup setup{.width = 64, .height = 48};
  ComPtr<IMFTransform> encoder = Create(CLSID_MSH264EncoderMFT);
  ASSERT_TRUE(encoder);
  // Before any type is set, the record has no output type.
  EXPECT_EQ(winsim::LatestSoftwareH264Encoder()->output_type, std::nullopt);
  ComPtr<IMFMediaType> output = VideoType(
      {.subtype = MFVideoFormat_H264, .width = 64, .height = 48, .bitrate = 300'000, .profile = 100});
  // Primaries and user data are recorded even though the encoder does not read them.
  ASSERT_EQ(output->SetUINT32(MF_MT_VIDEO_PRIMARIES, MFVideoPrimaries_BT709), S_OK);
  ASSERT_EQ(output->SetBlob(MF_MT_USER_DATA, std::vector<UINT8>{1, 2}.data(), 2), S_OK);
  ASSERT_EQ(encoder->SetOutputType(0, output.Get(), 0), S_OK);
  // A test of a type is no setting of it.
  ComPtr<IMFMediaType> tried =
      VideoType({.subtype = MFVideoFormat_H264, .width = 64, .height = 48, .bitrate = 900'000});
  // A test-only set with bitrate 900000 leaves the recorded bitrate at 300000.
  ASSERT_EQ(encoder->SetOutputType(0, tried.Get(), MFT_SET_TYPE_TEST_ONLY), S_OK);
  ASSERT_EQ(encoder->SetInputType(
                0, VideoType({.subtype = MFVideoFormat_NV12, .width = 64, .height = 48}).Get(), 0),
            S_OK);

  const std::optional<winsim::EncoderGiven> given = winsim::LatestSoftwareH264Encoder();
  ASSERT_TRUE(given);
  ASSERT_TRUE(given->output_type);
  using Value = winsim::MediaTypeRecord::Value;
  // Packs two halves into one UINT64 the way frame size and frame rate are stored; for example, 64
  // and 48 give (64<<32)|48.
  const auto packed = [](UINT32 high, UINT32 low) { return Value(UINT64{high} << 32 | low); };
  const std::vector<std::pair<GUID, Value>> set = {
      {MF_MT_MAJOR_TYPE, Value(MFMediaType_Video)},
      {MF_MT_SUBTYPE, Value(MFVideoFormat_H264)},
      {MF_MT_FRAME_SIZE, packed(64, 48)},
      {MF_MT_FRAME_RATE, packed(30, 1)},
      {MF_MT_INTERLACE_MODE, Value(UINT32{MFVideoInterlace_Progressive})},
      {MF_MT_AVG_BITRATE, Value(UINT32{300'000})},
      {MF_MT_MPEG2_PROFILE, Value(UINT32{100})},
      {MF_MT_VIDEO_PRIMARIES, Value(UINT32{MFVideoPrimaries_BT709})},
      {MF_MT_USER_DATA, Value(std::vector<UINT8>{1, 2})},
  };
  EXPECT_EQ(given->output_type->items, set);
  ASSERT_TRUE(given->input_type);
  EXPECT_EQ(given->input_type->Get<GUID>(MF_MT_SUBTYPE), MFVideoFormat_NV12);
  EXPECT_EQ(given->input_type->Get<UINT32>(MF_MT_AVG_BITRATE), std::nullopt);
  EXPECT_EQ(given->input_type->Get<UINT32>(MF_MT_FRAME_SIZE), std::nullopt) << "a size is a UINT64";

  // The flag on the first and fourth inputs: set to 1, set to 0, missing, set to 1.
  const std::optional<UINT32> flags[] = {1, 0, std::nullopt, 1};
  // One byte short and flagged as discontinuous, so it is refused with MF_E_BUFFERTOOSMALL and
  // must not be counted.
  std::vector<BYTE> short_picture = Nv12Picture(setup.width, setup.height, 0);
  short_picture.pop_back();
  ComPtr<IMFSample> refused = SampleWith(short_picture);
  ASSERT_EQ(refused->SetUINT32(MFSampleExtension_Discontinuity, 1), S_OK);
  EXPECT_EQ(encoder->ProcessInput(0, refused.Get(), 0), MF_E_BUFFERTOOSMALL);
  for (UINT32 i = 0; i < std::size(flags); ++i) {
    ComPtr<IMFSample> input = SampleWith(Nv12Picture(setup.width, setup.height, i));
    if (flags[i]) {
      // Inputs 0 and 3 carry the flag set to 1, input 1 carries 0, and input 2 has no flag at all.
      ASSERT_EQ(input->SetUINT32(MFSampleExtension_Discontinuity, *flags[i]), S_OK);
    }
    ASSERT_EQ(encoder->ProcessInput(0, input.Get(), 0), S_OK);
    EncodedPicture picture;
    // Draining all available output after each input keeps the encoder accepting the next one.
    while (PullPicture(encoder.Get(), &picture) == S_OK) {
    }
  }
  const std::optional<winsim::EncoderGiven> fed = winsim::LatestSoftwareH264Encoder();
  ASSERT_TRUE(fed);
  EXPECT_EQ(fed->inputs, 4u);
  // Only inputs whose flag was 1 are listed, with indices counted over accepted inputs only.
  EXPECT_EQ(fed->discontinuous_inputs, (std::vector<std::uint64_t>{0, 3}));

  // Without an output type the input type goes too.
  ASSERT_EQ(encoder->SetOutputType(0, nullptr, 0), S_OK);
  EXPECT_EQ(winsim::LatestSoftwareH264Encoder()->output_type, std::nullopt);
  EXPECT_EQ(winsim::LatestSoftwareH264Encoder()->input_type, std::nullopt);
  encoder.Reset();
  // Once the last reference is released, no latest encoder remains.
  EXPECT_EQ(winsim::LatestSoftwareH264Encoder(), std::nullopt);
}

TEST_F(StandInTransform, LiveCountsFollowEachTransformUntilItsLastRelease) {
  const std::int64_t before = winsim::CountLiveMFObjects().transforms;
  ComPtr<IMFTransform> converter = Create(CLSID_CColorConvertDMO);
  ComPtr<IMFTransform> encoder = Create(CLSID_MSH264EncoderMFT);
  ComPtr<ICodecAPI> codec;
  ASSERT_EQ(encoder->QueryInterface(IID_PPV_ARGS(codec.GetAddressOf())), S_OK);
  EXPECT_EQ(winsim::CountLiveMFObjects().transforms, before + 2);
  encoder.Reset();
  // Releasing the IMFTransform pointer does not free the encoder while the ICodecAPI reference
  // still holds it.
  EXPECT_EQ(winsim::CountLiveMFObjects().transforms, before + 2) << "the codec interface holds the encoder";
  codec.Reset();
  converter.Reset();
  EXPECT_EQ(winsim::CountLiveMFObjects().transforms, before);
}

}  // namespace

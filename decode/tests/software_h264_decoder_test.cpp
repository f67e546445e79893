// The software H.264 decoder as the camera's worker drives it: set-up from the stream header, pictures
// that equal an independent decode, their times, and the transform's busy moments and failures.

#include "windows_d3d11va_decoder/software_h264_decoder.h"

#include <gtest/gtest.h>
#include <platform/sim/call_script.h>

#include <cstring>
#include <limits>
#include <vector>

#include "test_support/openh264_stream.h"

namespace quorv::decode {
namespace {

using Microsoft::WRL::ComPtr;

struct Delivered {
  std::vector<std::uint8_t> bytes;
  LONGLONG time = 0;
  LONGLONG duration = 0;
};

class RecordingSink final : public PictureSink {
 public:
  std::expected<void, Error> deliver(IMFSample* sample, LONGLONG time, LONGLONG duration) override {
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(sample->GetBufferByIndex(0, buffer.GetAddressOf())))
      return std::unexpected(Error("no buffer"));
    BYTE* bytes = nullptr;
    DWORD length = 0;
    if (FAILED(buffer->Lock(&bytes, nullptr, &length))) return std::unexpected(Error("buffer not readable"));
    pictures.push_back({std::vector<std::uint8_t>(bytes, bytes + length), time, duration});
    buffer->Unlock();
    return {};
  }
  std::vector<Delivered> pictures;
};

// The visible part of an NV12 picture whose rows are `stride` bytes and whose luma plane has `coded_height`
// rows, against an I420 picture.
void expect_same_picture(const std::vector<std::uint8_t>& nv12, int stride, int coded_height,
                         const testing_support::I420Frame& expected) {
  ASSERT_GE(nv12.size(), static_cast<std::size_t>(stride * coded_height * 3 / 2));
  for (int row = 0; row < expected.height; ++row) {
    ASSERT_EQ(std::memcmp(nv12.data() + row * stride, expected.y.data() + row * expected.width,
                          static_cast<std::size_t>(expected.width)),
              0)
        << "luma row " << row;
  }
  const std::uint8_t* chroma = nv12.data() + stride * coded_height;
  const int chroma_width = expected.width / 2;
  for (int row = 0; row < expected.height / 2; ++row) {
    for (int column = 0; column < chroma_width; ++column) {
      const auto at = static_cast<std::size_t>(row * chroma_width + column);
      ASSERT_EQ(chroma[row * stride + 2 * column], expected.u[at]) << "row " << row << " column " << column;
      ASSERT_EQ(chroma[row * stride + 2 * column + 1], expected.v[at])
          << "row " << row << " column " << column;
    }
  }
}

constexpr std::uint32_t hr_code(HRESULT hr) {
  return static_cast<std::uint32_t>(hr);
}

// The camera's worker joins the multithreaded apartment before it makes a decoder; so does the test.
class SoftwareH264Decoding : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
  void TearDown() override {
    winsim::ClearCallScripts();
    CoUninitialize();
  }
};

TEST_F(SoftwareH264Decoding, SizesAndDurationComeFromTheStreamHeader) {
  EXPECT_EQ(minimum_nv12_size(1280, 720), 1382400u);
  EXPECT_EQ(minimum_nv12_size(65536, 65536), 2147483647u) << "the product saturates before the halving";
  EXPECT_EQ(minimum_nv12_size(40000, 40000), 2147483647u) << "so does the tripled product";

  auto decoder = SoftwareH264Decoder::create(1280, 720, 30, 1);
  ASSERT_TRUE(decoder) << decoder.error().chain();
  EXPECT_EQ((*decoder)->frame_duration(), 333333);
  EXPECT_GE((*decoder)->output_buffer_size(), 1382400u);
  auto once_a_second = SoftwareH264Decoder::create(640, 360, 0, 0);
  ASSERT_TRUE(once_a_second) << once_a_second.error().chain();
  EXPECT_EQ((*once_a_second)->frame_duration(), 10000000);
}

// The stream header may claim a far larger picture than the stream holds; the output buffers follow the
// picture the transform reports once it has seen the stream, and a buffer the transform did not fill is
// used again rather than made anew.
TEST_F(SoftwareH264Decoding, OutputBuffersHoldThePictureOfTheOutputTypeInForce) {
  const auto units = testing_support::encode_moving_square(160, 96, 4);
  ASSERT_EQ(units.size(), 4u);
  auto decoder = SoftwareH264Decoder::create(8192, 4320, 30, 1);
  ASSERT_TRUE(decoder) << decoder.error().chain();
  EXPECT_GE((*decoder)->output_buffer_size(), minimum_nv12_size(8192, 4320)) << "until the stream is seen";

  RecordingSink sink;
  DeliveryContext context{0, std::nullopt, sink};
  winsim::StartRecordingCalls();
  for (std::size_t i = 0; i < units.size(); ++i) {
    const auto decoded = (*decoder)->decode(units[i], 33'333 * i, context);
    ASSERT_TRUE(decoded) << decoded.error().chain();
  }
  const std::size_t buffers = winsim::RecordedCalls("MFCreateMemoryBuffer").size();
  winsim::StopRecordingCalls();

  ASSERT_EQ(sink.pictures.size(), units.size());
  EXPECT_EQ((*decoder)->output_buffer_size(), 160u * 96u * 3u / 2u);
  for (const auto& picture : sink.pictures) EXPECT_EQ(picture.bytes.size(), 160u * 96u * 3u / 2u);
  // One buffer per access unit's bytes and one per picture; beyond those only the one made before the
  // stream change and the one left over after the first picture.
  EXPECT_LE(buffers, 2 * units.size() + 2);
}

TEST_F(SoftwareH264Decoding, DeliversEveryPictureAsAnIndependentDecoderSeesIt) {
  constexpr int kWidth = 320;
  constexpr int kHeight = 180;  // not whole macroblocks: the decoder's picture has 192 rows
  const auto units = testing_support::encode_moving_square(kWidth, kHeight, 6);
  ASSERT_EQ(units.size(), 6u);
  const auto expected = testing_support::decode_with_openh264(units);
  ASSERT_EQ(expected.size(), units.size());

  auto decoder = SoftwareH264Decoder::create(kWidth, kHeight, 30, 1);
  ASSERT_TRUE(decoder) << decoder.error().chain();
  RecordingSink sink;
  DeliveryContext context{1'000'000, std::nullopt, sink};
  // A large origin: only the spacing of the access units' times matters.
  const std::uint64_t origin_us = 9'000'000'000;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const auto decoded = (*decoder)->decode(units[i], origin_us + 33'333 * i, context);
    ASSERT_TRUE(decoded) << decoded.error().chain();
  }

  ASSERT_EQ(sink.pictures.size(), units.size()) << "low latency: one picture per access unit";
  for (std::size_t i = 0; i < sink.pictures.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sink.pictures[i].time, 1'000'000 + static_cast<LONGLONG>(333'330 * i));
    EXPECT_EQ(sink.pictures[i].duration, 333333);
    expect_same_picture(sink.pictures[i].bytes, kWidth, 192, expected[i]);
  }
}

TEST_F(SoftwareH264Decoding, ABusyTransformGivesUpItsPicturesBeforeTakingTheNextUnit) {
  const auto units = testing_support::encode_moving_square(160, 96, 3);
  ASSERT_EQ(units.size(), 3u);
  auto decoder = SoftwareH264Decoder::create(160, 96, 30, 1);
  ASSERT_TRUE(decoder) << decoder.error().chain();
  RecordingSink sink;
  DeliveryContext context{0, std::nullopt, sink};
  ASSERT_TRUE((*decoder)->decode(units[0], 0, context));
  winsim::FailCall("IMFTransform::ProcessInput", hr_code(MF_E_NOTACCEPTING));
  const auto decoded = (*decoder)->decode(units[1], 33'333, context);
  ASSERT_TRUE(decoded) << decoded.error().chain();
  EXPECT_EQ(sink.pictures.size(), 2u) << "the second unit was taken on the second try";

  winsim::FailCall("IMFTransform::ProcessInput", hr_code(MF_E_NOTACCEPTING));
  winsim::FailCall("IMFTransform::ProcessInput", hr_code(MF_E_NOTACCEPTING));
  const auto refused = (*decoder)->decode(units[2], 66'666, context);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "software H.264 decoder remained busy after drain");
  EXPECT_TRUE(refused.error().has_code({CodeKind::HResult, hr_code(MF_E_NOTACCEPTING)}));
}

TEST_F(SoftwareH264Decoding, FailuresOfTheTransformAreNamed) {
  struct Case {
    const char* operation;
    HRESULT code;
    const char* message;
  };
  const Case cases[] = {
      {"IMFTransform::ProcessInput", E_FAIL, "software H.264 decoder ProcessInput failed"},
      {"IMFTransform::ProcessOutput", E_UNEXPECTED, "software H.264 decoder ProcessOutput failed"},
  };
  const auto units = testing_support::encode_moving_square(160, 96, 1);
  ASSERT_EQ(units.size(), 1u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    auto decoder = SoftwareH264Decoder::create(160, 96, 30, 1);
    ASSERT_TRUE(decoder) << decoder.error().chain();
    RecordingSink sink;
    DeliveryContext context{0, std::nullopt, sink};
    winsim::FailCall(c.operation, hr_code(c.code));
    const auto decoded = (*decoder)->decode(units[0], 0, context);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message(), c.message);
    EXPECT_TRUE(decoded.error().has_code({CodeKind::HResult, hr_code(c.code)}));
    winsim::ClearCallScripts();
  }
}

// The transform is set up one call at a time: once a call fails, none after it is made.
TEST_F(SoftwareH264Decoding, SetUpStopsAtTheFirstCallThatFails) {
  winsim::FailCall("IMFTransform::SetInputType", hr_code(MF_E_INVALIDMEDIATYPE));
  winsim::StartRecordingCalls();
  auto decoder = SoftwareH264Decoder::create(320, 180, 30, 1);
  winsim::StopRecordingCalls();
  ASSERT_FALSE(decoder);
  EXPECT_EQ(decoder.error().message(), "IMFTransform::SetInputType failed");
  EXPECT_TRUE(winsim::RecordedCalls("IMFTransform::SetOutputType").empty());
  EXPECT_TRUE(winsim::RecordedCalls("IMFTransform::ProcessMessage").empty());
}

TEST_F(SoftwareH264Decoding, CreationSaysWhatIsMissing) {
  winsim::FailCall("IMFActivate::ActivateObject", hr_code(E_FAIL));
  auto unactivated = SoftwareH264Decoder::create(320, 180, 30, 1);
  ASSERT_FALSE(unactivated);
  EXPECT_EQ(unactivated.error().chain(), "failed to activate software H.264 decoder MFT");

  winsim::FailCall("MFTEnumEx", hr_code(E_OUTOFMEMORY));
  auto unlisted = SoftwareH264Decoder::create(320, 180, 30, 1);
  ASSERT_FALSE(unlisted);
  EXPECT_TRUE(unlisted.error().has_code({CodeKind::HResult, hr_code(E_OUTOFMEMORY)}));
}

TEST(DeliveryContext, FirstPictureAtTheBaseTimeLaterOnesKeepTheirSpacing) {
  RecordingSink sink;
  DeliveryContext context{500, std::nullopt, sink};
  EXPECT_EQ(context.sample_time(1'000'000), 500);
  EXPECT_EQ(context.sample_time(1'000'010), 600);
  EXPECT_EQ(context.sample_time(999'000), 500) << "earlier than the first: the base time";
  EXPECT_EQ(context.sample_time(0xFFFFFFFFFFFFFFFF), std::numeric_limits<LONGLONG>::max());
  EXPECT_EQ(microseconds_to_100ns(0xFFFFFFFFFFFFFFFF), std::numeric_limits<LONGLONG>::max());
}

}  // namespace
}  // namespace quorv::decode

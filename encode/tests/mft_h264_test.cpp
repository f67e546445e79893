/*
 * Tests SoftwareH264Encoder against winsim's Direct3D 11 and Media Foundation layer, which records
 * calls, injects failures through FailCall and reports the media types and inputs each transform
 * was given. The fixture builds a device in SetUp, makes encoders with Create, and feeds them
 * Frame(n): a BGRA texture refilled with a per-frame noise pattern, with timestamps derived from
 * n. The tests cover refusals at creation, frame order and keyframes, rate control, the media
 * types set, recovery after injected failures, flush and teardown. TearDown then requires that no
 * Media Foundation or Direct3D 11 object is still alive and that every MFStartup was matched by a
 * shutdown.
 */
#include <gtest/gtest.h>

#include <platform/d3d11.h>
#include <platform/mf.h>

#include <cstdint>
#include <memory>
#include <numeric>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "backend/mft_h264.h"
#include "common/system_error.h"
#include "given_media_types.h"
#include "platform/sim/call_script.h"
#include "platform/sim/d3d11_control.h"
#include "platform/sim/mf_control.h"
#include "test_support/log_capture.h"

namespace quorv::encode {
namespace {

using Microsoft::WRL::ComPtr;

// Even and nonzero, so creation passes the check that refuses odd or zero sizes; 128x96 is also
// what the initialization log line reports.
constexpr std::uint32_t kWidth = 128;
constexpr std::uint32_t kHeight = 96;

// 30/1 fps at 2'000'000 bps: the values that the initialization log line and the expected media
// types carry.
EncoderConfig Config() {
  EncoderConfig config;
  config.width = kWidth;
  config.height = kHeight;
  config.frame_rate_num = 30;
  config.frame_rate_den = 1;
  config.bitrate = 2'000'000;
  // Long enough that every keyframe in these tests is one that was asked for.
  config.gop_length = 1000;
  return config;
}

// FailCall takes the HRESULT as an unsigned code; the cast keeps the bit pattern, so E_OUTOFMEMORY
// stays 0x8007000E, the text later searched for.
std::uint32_t Code(HRESULT hr) {
  return static_cast<std::uint32_t>(hr);
}

// Falls back to the debug form for any other kind, so a StartsWith check on the result fails while
// showing which error came back.
std::string FailureText(const EncoderError& error) {
  const auto* failed = std::get_if<EncoderError::Failed>(&error.kind());
  return failed != nullptr ? failed->message : "not a failure: " + error.debug_string();
}

// rfind from position 0 can only match at the start, so this checks a prefix without scanning the
// whole text.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

class SoftwareH264EncoderTest : public ::testing::Test {
 protected:
  void SetUp() override { device_ = winsim::CreateStandInDevice(); }
  // Scripts are cleared first so that an injected failure cannot hit teardown. The encoder is
  // released before the texture and the device, so the live counts reach zero only if the encoder
  // let go of everything it held. A startup count of 0 means each MFStartup was undone.
  void TearDown() override {
    winsim::ClearCallScripts();
    winsim::StopRecordingCalls();
    encoder_.reset();
    texture_.Reset();
    device_.Reset();
    EXPECT_EQ(winsim::CountLiveMFObjects(), winsim::MFLiveObjects{});
    EXPECT_EQ(winsim::CountLiveD3D11Objects(), winsim::D3D11LiveObjects{});
    EXPECT_EQ(winsim::MediaFoundationStartupCount(), 0);
  }

  // On failure the assertion prints the error and returns from this helper only; encoder_ keeps
  // its earlier value and the calling test goes on.
  void Create(const EncoderConfig& config = Config()) {
    auto created = SoftwareH264Encoder::create(config, device_.Get());
    ASSERT_TRUE(created) << created.error();
    encoder_ = std::move(*created);
  }

  // The default B8G8R8A8 format at the fixture's size is what the encoder accepts; other sizes and
  // formats are passed in to test refusal.
  ComPtr<ID3D11Texture2D> Texture(std::uint32_t width, std::uint32_t height,
                                  DXGI_FORMAT format = DXGI_FORMAT_B8G8R8A8_UNORM) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = 0x28;  // render target and shader resource, as a captured frame's
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(device_->CreateTexture2D(&desc, nullptr, texture.GetAddressOf()), S_OK);
    return texture;
  }

  // Frame `n` of a picture that changes everywhere from one frame to the next, so that every frame costs
  // bits and the rate control has something to cut.
  EncodeInput Frame(std::uint64_t n) {
    // Every frame is written into one texture, made on first use; tests that build a new encoder
    // reset texture_ so that it is made again.
    if (!texture_) texture_ = Texture(kWidth, kHeight);
    // Four bytes per pixel: 128 * 96 * 4 = 49'152 bytes.
    std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight * 4);
    // Seeding from n gives every frame different noise, while a given n always yields the same
    // pixels.
    std::uint32_t noise = static_cast<std::uint32_t>(n) * 2654435761u + 1;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      noise = noise * 1664525u + 1013904223u;
      // i / 4 % kWidth is the pixel's column; adding n * 8 shifts the gradient each frame, and the
      // top five bits of the noise scramble it further.
      pixels[i] = static_cast<std::uint8_t>((i / 4 % kWidth + n * 8) ^ (noise >> 27));
    }
    // The row pitch is kWidth * 4 = 512 bytes, because the rows are packed without padding.
    EXPECT_TRUE(winsim::WriteTexturePixels(texture_.Get(), pixels.data(), kWidth * 4));
    // Timestamps step by 333'333 units of 100 ns from 10'000, so frame 1 sits at 343'333 and its
    // pts_us is 34'333; wall_clock_us is 1'000'000 + n.
    return EncodeInput{.texture = texture_,
                       .timestamp_100ns = static_cast<std::int64_t>(n) * 333'333 + 10'000,
                       .duration_100ns = 333'333,
                       .wall_clock_us = 1'000'000 + n,
                       .format = DXGI_FORMAT_B8G8R8A8_UNORM};
  }

  // Encodes frames first..last-1 and hands back every frame that came out.
  std::vector<EncodedFrame> EncodeRange(std::uint64_t first, std::uint64_t last) {
    // An encode call may give back no frame or several, so the result's size is not tied to the
    // range; a failed call is reported and skipped.
    std::vector<EncodedFrame> out;
    for (std::uint64_t n = first; n < last; ++n) {
      auto frames = encoder_->encode(Frame(n));
      EXPECT_TRUE(frames) << "frame " << n << ": " << frames.error();
      if (frames) out.insert(out.end(), frames->begin(), frames->end());
    }
    return out;
  }

  // The encoder transform, as the target that names it: its ICodecAPI calls carry its IMFTransform pointer.
  std::uintptr_t CreateAndFindEncoderTarget(const EncoderConfig& config = Config()) {
    winsim::StartRecordingCalls();
    Create(config);
    const auto calls = winsim::RecordedCalls("ICodecAPI::SetValue");
    winsim::StopRecordingCalls();
    return calls.empty() ? winsim::kAnyTarget : calls.front().target;
  }

  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11Texture2D> texture_;
  std::unique_ptr<VideoEncoder> encoder_;
};

// The case order fixes the precedence of the checks: the codec first, then HDR, then 4:4:4, then
// the frame size. The first four cases each combine two problems, and the earlier check must win.
TEST_F(SoftwareH264EncoderTest, RefusesWhatItCannotEncodeInOrderBeforeTouchingComOrMediaFoundation) {
  struct Case {
    const char* name;
    EncoderConfig config;
    CapabilityText capability;
  };
  // Applies one change to a copy of Config(), so each case differs from a valid configuration only
  // where it says.
  const auto with = [](auto change) {
    EncoderConfig config = Config();
    change(config);
    return config;
  };
  const Case cases[] = {
      {"HEVC wins over HDR", with([](EncoderConfig& c) { c.codec = VideoCodec::HEVC, c.hdr = true; }),
       "only H.264 is available"},
      {"AV1", with([](EncoderConfig& c) { c.codec = VideoCodec::AV1; }), "only H.264 is available"},
      {"HDR wins over 4:4:4", with([](EncoderConfig& c) { c.hdr = true, c.yuv444 = true; }), "HDR input"},
      {"4:4:4 wins over odd sizes", with([](EncoderConfig& c) { c.yuv444 = true, c.width = 101; }),
       "4:4:4 input"},
      {"odd width", with([](EncoderConfig& c) { c.width = 101; }), "odd or zero frame dimensions"},
      {"odd height", with([](EncoderConfig& c) { c.height = 75; }), "odd or zero frame dimensions"},
      {"zero width", with([](EncoderConfig& c) { c.width = 0; }), "odd or zero frame dimensions"},
      {"zero height", with([](EncoderConfig& c) { c.height = 0; }), "odd or zero frame dimensions"},
  };
  // Recording spans every case, so the empty list at the end shows that no case made any recorded
  // call.
  winsim::StartRecordingCalls();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No device either: the checks come before any use of it.
    const auto created = SoftwareH264Encoder::create(c.config, nullptr);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(),
              EncoderError(EncoderError::Unsupported{EncoderBackend::Software, c.capability}));
  }
  EXPECT_EQ(winsim::RecordedCalls(), std::vector<winsim::RecordedCall>{});
}

// The capture starts before Create so that the one-time initialization line is counted.
TEST_F(SoftwareH264EncoderTest, EncodesFramesInOrderStartingWithAKeyframeThatCarriesTheSequenceHeaders) {
  const testing_support::LogCapture log;
  Create();
  EXPECT_EQ(log.count("Microsoft software H.264 MFT initialized: 128x96 30/1 fps 2000000 bps"), 1u);
  // Only keyframe requests and rate control changes are advertised, even though
  // invalidate_references is accepted and forces a keyframe.
  EXPECT_EQ(encoder_->capabilities(),
            (EncoderCapabilities{.keyframe_requests = true, .rate_control_changes = true}));
  constexpr std::uint64_t kFrames = 6;
  const auto frames = EncodeRange(0, kFrames);
  // One frame comes out for each frame in.
  ASSERT_EQ(frames.size(), kFrames);
  for (std::uint64_t n = 0; n < kFrames; ++n) {
    SCOPED_TRACE(n);
    const EncodedFrame& frame = frames[n];
    EXPECT_EQ(frame.frame_index, n);
    EXPECT_EQ(frame.pts_us, pts_us_from_100ns(Frame(n).timestamp_100ns));
    EXPECT_EQ(frame.wall_clock_us, 1'000'000 + n);
    // With gop_length 1000, no periodic keyframe falls within six frames, so only frame 0 is a
    // keyframe.
    EXPECT_EQ(frame.keyframe, n == 0);
    EXPECT_EQ(frame.codec_config.has_value(), n == 0) << "the sequence headers go out once";
    EXPECT_FALSE(frame.recovery);
    EXPECT_FALSE(frame.long_term_reference);
    ASSERT_TRUE(frame.data);
    EXPECT_GT(frame.data->size(), 4u);
  }
  ASSERT_TRUE(frames[0].codec_config);
  // Annex B: a start code, then the sequence parameter set (NAL type 7).
  const std::vector<std::uint8_t>& config = *frames[0].codec_config;
  // Four start-code bytes plus the NAL header byte, whose low five bits give the type.
  ASSERT_GE(config.size(), 5u);
  EXPECT_EQ((std::vector<std::uint8_t>(config.begin(), config.begin() + 4)),
            (std::vector<std::uint8_t>{0, 0, 0, 1}));
  EXPECT_EQ(config[4] & 0x1F, 7);
}

TEST_F(SoftwareH264EncoderTest, AKeyframeRequestOrAnInvalidationForcesExactlyOneKeyframe) {
  struct Case {
    const char* name;
    std::expected<void, EncoderError> (*ask)(VideoEncoder&);
  };
  const Case cases[] = {
      {"keyframe request", [](VideoEncoder& e) { return e.request_keyframe(); }},
      {"reference invalidation",
       [](VideoEncoder& e) {
         // Reports frame 2 as lost with frame 1 as a valid anchor; the encoder answers with a
         // keyframe, just as it does for a plain request.
         return e.invalidate_references(
             ReferenceInvalidation{.anchor_valid = true, .anchor_frame = 1, .first_lost = 2, .last_lost = 2});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh encoder for each case restarts frame indices at 0, so both cases expect the same
    // keyframe list.
    Create();
    auto frames = EncodeRange(0, 3);
    ASSERT_TRUE(c.ask(*encoder_));
    // Its result is not checked; the call only has to leave the keyframe count unchanged.
    encoder_->refresh_long_term_reference();  // no long-term references: nothing to refresh
    const auto after = EncodeRange(3, 6);
    frames.insert(frames.end(), after.begin(), after.end());
    std::vector<std::uint64_t> keyframes;
    for (const auto& frame : frames) {
      if (frame.keyframe) keyframes.push_back(frame.frame_index);
    }
    // The forced keyframe is the next frame encoded, 3, and only that one; frames 4 and 5 are
    // ordinary frames.
    EXPECT_EQ(keyframes, (std::vector<std::uint64_t>{0, 3}));
    // The encoder is released before the texture, and both are released before the next case, so
    // the next Create starts from a released state.
    encoder_.reset();
    texture_.Reset();
  }
}

TEST_F(SoftwareH264EncoderTest, RejectsATextureOfAnotherSizeOrFormatAndCarriesOn) {
  Create();
  struct Case {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    DXGI_FORMAT format;
  };
  // Narrower and taller change the size by 2 so it stays even; the only thing wrong is the
  // mismatch with the configured 128x96 or BGRA.
  const Case cases[] = {
      {"narrower", kWidth - 2, kHeight, DXGI_FORMAT_B8G8R8A8_UNORM},
      {"taller", kWidth, kHeight + 2, DXGI_FORMAT_B8G8R8A8_UNORM},
      {"half floats", kWidth, kHeight, DXGI_FORMAT_R16G16B16A16_FLOAT},
      {"NV12", kWidth, kHeight, DXGI_FORMAT_NV12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Frame(0) supplies valid timestamps, and its texture is then swapped for the mismatched one.
    EncodeInput input = Frame(0);
    input.texture = Texture(c.width, c.height, c.format);
    const auto frames = encoder_->encode(input);
    ASSERT_FALSE(frames);
    const std::string text = FailureText(frames.error());
    EXPECT_TRUE(StartsWith(text, "MFT H.264 encode failed: ")) << text;
    // The refusal's HRESULT is printed in hex inside the message.
    EXPECT_NE(text.find("(0x80070057)"), std::string::npos) << text;
  }
  // The refused frames took no frame index.
  const auto frames = EncodeRange(0, 1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].frame_index, 0u);
  // Frame 0 is also the first keyframe, so the refusals did not use up the initial keyframe.
  EXPECT_TRUE(frames[0].keyframe);
}

TEST_F(SoftwareH264EncoderTest, RateControlChangesReachTheEncoder) {
  // Sums the payload sizes; every frame in these tests carries data.
  const auto total_bytes = [](const std::vector<EncodedFrame>& frames) {
    return std::accumulate(frames.begin(), frames.end(), std::size_t{0},
                           [](std::size_t sum, const EncodedFrame& f) { return sum + f.data->size(); });
  };
  struct Case {
    const char* name;
    RateControl before;
    RateControl after;
  };
  const Case cases[] = {
      {"a lower bit rate", BitrateControl{4'000'000}, BitrateControl{100'000}},
      {"a coarser QP", ConstantQpControl{18}, ConstantQpControl{45}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderConfig config = Config();
    // Both cases start at 4'000'000 bps: the QP case sets qp 18 and leaves the bitrate at
    // 4'000'000, and the bitrate case takes its bitrate from before.
    if (const auto* qp = std::get_if<ConstantQpControl>(&c.before)) config.qp = qp->qp;
    config.bitrate = std::get_if<BitrateControl>(&c.before)
                         ? std::get<BitrateControl>(c.before).bits_per_second
                         : 4'000'000;
    Create(config);
    // Frames 0 to 9, including the opening keyframe, are discarded so that before measures a
    // settled stream.
    EncodeRange(0, 10);
    const auto before = EncodeRange(10, 20);
    ASSERT_TRUE(encoder_->set_rate_control(c.after));
    EncodeRange(20, 30);  // the rate control settles
    const auto after = EncodeRange(30, 40);
    // The change must at least halve the output: if frames 10 to 19 took 100'000 bytes, frames 30
    // to 39 must take under 50'000.
    EXPECT_LT(total_bytes(after) * 2, total_bytes(before));
    encoder_.reset();
    texture_.Reset();
  }
}

TEST_F(SoftwareH264EncoderTest, ARefusedRateControlIsAFailure) {
  Create();
  // Injected after creation, so only the later rate control change meets it.
  winsim::FailCall("ICodecAPI::SetValue", Code(E_INVALIDARG));
  const auto set = encoder_->set_rate_control(BitrateControl{1'000'000});
  ASSERT_FALSE(set);
  // The failure text is the prefix plus the same text that hresult_error gives for the injected
  // code.
  EXPECT_EQ(FailureText(set.error()),
            "set MFT H.264 rate control failed: " + hresult_error(E_INVALIDARG).text());
}

TEST_F(SoftwareH264EncoderTest, SetsRealTimeAndLowLatencyAsTheBooleansTheyAreDocumentedAs) {
  // The target recorded for ICodecAPI::SetValue is the encoder's IMFTransform pointer, so it can
  // be queried for the same ICodecAPI the encoder set values on.
  const std::uintptr_t encoder = CreateAndFindEncoderTarget();
  ComPtr<ICodecAPI> codec;
  ASSERT_EQ(reinterpret_cast<IMFTransform*>(encoder)->QueryInterface(IID_PPV_ARGS(codec.GetAddressOf())),
            S_OK);
  for (const GUID* api : {&CODECAPI_AVEncCommonRealTime, &CODECAPI_AVLowLatencyMode}) {
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(codec->GetValue(api, &value), S_OK);
    // The value must be VT_BOOL with VARIANT_TRUE, not an integer 1 of another VARIANT type.
    EXPECT_EQ(value.vt, VT_BOOL);
    EXPECT_EQ(value.boolVal, VARIANT_TRUE);
  }
}

// One configuration, and the frame rate the product says the encoder is given for it.
struct MediaTypeCase {
  const char* name;
  std::uint32_t rate_num = 30;
  std::uint32_t rate_den = 1;
  std::optional<std::uint32_t> profile;
  std::optional<std::uint8_t> qp;
  std::pair<std::uint32_t, std::uint32_t> given_rate{30, 1};
};

// Names the parameter in failure output instead of printing the struct's bytes.
void PrintTo(const MediaTypeCase& c, std::ostream* out) {
  *out << c.name;
}

class SoftwareH264MediaTypes : public SoftwareH264EncoderTest,
                               public ::testing::WithParamInterface<MediaTypeCase> {};

// H.264 High profile at the configured bit rate (also in QP mode; a configured profile is the hardware
// backend's alone) out, NV12 in, both of the configured size, progressive and at the rate; no colour
// description and nothing else. Only the first input is marked as a discontinuity.
TEST_P(SoftwareH264MediaTypes, AreWhatTheProductPrescribesAndOnlyTheFirstInputIsADiscontinuity) {
  using namespace given_types;
  const MediaTypeCase& c = GetParam();
  EncoderConfig config = Config();
  config.frame_rate_num = c.rate_num;
  config.frame_rate_den = c.rate_den;
  config.profile = c.profile;
  config.qp = c.qp;
  Create(config);
  // Three encodes give three recorded inputs, the count checked below.
  EXPECT_EQ(EncodeRange(0, 3).size(), 3u);

  // The record of the media types and inputs given to the most recently made software H.264
  // encoder.
  const auto given = winsim::LatestSoftwareH264Encoder();
  ASSERT_TRUE(given);
  // Attributes shared by both sides; Lines sorts them, so the order of this list does not matter.
  const std::vector<Item> frames = {
      {MF_MT_MAJOR_TYPE, Value(MFMediaType_Video)},
      {MF_MT_FRAME_SIZE, Packed(kWidth, kHeight)},
      {MF_MT_INTERLACE_MODE, Number(2)},
      {MF_MT_FRAME_RATE, Packed(c.given_rate.first, c.given_rate.second)},
  };
  // The same in every case: AConfiguredProfile's 77 still gives 100, and ConstantQp still gives
  // Config()'s 2'000'000.
  const std::vector<Item> output = {{MF_MT_SUBTYPE, Value(MFVideoFormat_H264)},
                                    {MF_MT_MPEG2_PROFILE, Number(100)},
                                    {MF_MT_AVG_BITRATE, Number(2'000'000)}};
  const std::vector<Item> input = {{MF_MT_SUBTYPE, Value(MFVideoFormat_NV12)}};
  EXPECT_EQ(Lines(given->output_type), Lines(Joined({frames, output})));
  EXPECT_EQ(Lines(given->input_type), Lines(Joined({frames, input})));
  EXPECT_EQ(given->inputs, 3u);
  EXPECT_EQ(given->discontinuous_inputs, std::vector<std::uint64_t>{0});
}

// Each zero part of the rate becomes 1: 0/1 gives 1/1, 30/0 gives 30/1, and 0/0 gives 1/1.
INSTANTIATE_TEST_SUITE_P(
    Configurations, SoftwareH264MediaTypes,
    ::testing::Values(MediaTypeCase{.name = "Bitrate"}, MediaTypeCase{.name = "ConstantQp", .qp = 28},
                      MediaTypeCase{.name = "AConfiguredProfile", .profile = 77},
                      // A zero in the frame rate counts as one.
                      MediaTypeCase{.name = "ZeroRateNumerator", .rate_num = 0, .given_rate = {1, 1}},
                      MediaTypeCase{.name = "ZeroRateDenominator", .rate_den = 0, .given_rate = {30, 1}},
                      MediaTypeCase{.name = "ZeroRate", .rate_num = 0, .rate_den = 0, .given_rate = {1, 1}}),
    [](const ::testing::TestParamInfo<MediaTypeCase>& c) { return std::string(c.param.name); });

TEST_F(SoftwareH264EncoderTest, AFailedCollectKeepsEveryFrameWithItsIndexAndForcesAKeyframe) {
  // The failures below are aimed at the encoder alone, so the converter's ProcessOutput calls are
  // untouched.
  const std::uintptr_t encoder = CreateAndFindEncoderTarget();
  // Frame 0's collection fails, and frame 1's after frame 0 came out in the same call.
  winsim::FailCall("IMFTransform::ProcessOutput", Code(E_UNEXPECTED), {.target = encoder});
  winsim::FailCall("IMFTransform::ProcessOutput", Code(E_UNEXPECTED), {.target = encoder, .nth = 2});
  const auto first = encoder_->encode(Frame(0));
  ASSERT_FALSE(first);
  EXPECT_TRUE(StartsWith(FailureText(first.error()), "MFT H.264 encode failed: ")) << first.error();
  // Started after the first encode, so only the second call's log line is counted.
  const testing_support::LogCapture log;
  const auto second = encoder_->encode(Frame(1));
  ASSERT_TRUE(second) << second.error();
  // A failure after one frame was collected does not fail the call: the frame goes out and the
  // failure is logged.
  EXPECT_EQ(log.count("MFT H.264 failed after 1 frame(s) were collected, which go out: "), 1u) << log.text();
  auto frames = *second;
  const auto rest = EncodeRange(2, 4);
  frames.insert(frames.end(), rest.begin(), rest.end());
  std::vector<std::uint64_t> indexes;
  std::vector<std::uint64_t> keyframes;
  for (const auto& frame : frames) {
    indexes.push_back(frame.frame_index);
    if (frame.keyframe) keyframes.push_back(frame.frame_index);
    // Each frame keeps its own timestamp, including frame 0, which comes out in the second call.
    EXPECT_EQ(frame.pts_us, pts_us_from_100ns(Frame(frame.frame_index).timestamp_100ns));
  }
  // Frame 0's failed call still gave it index 0, and no index is skipped.
  EXPECT_EQ(indexes, (std::vector<std::uint64_t>{0, 1, 2, 3}));
  // Each failed collect may have cost an output: the next frame taken is a keyframe.
  EXPECT_EQ(keyframes, (std::vector<std::uint64_t>{0, 1, 2}));
}

TEST_F(SoftwareH264EncoderTest, AColourConversionThatFailsAfterTheConverterTookThePictureCostsOnlyThatFrame) {
  struct Case {
    const char* name;
    const char* operation;
    bool converter_target;
  };
  // One failure is aimed at the converter's ProcessOutput, the other at creating the NV12 buffer,
  // wherever that call is made.
  const Case cases[] = {
      {"the converter's output", "IMFTransform::ProcessOutput", true},
      {"the NV12 sample", "MFCreateAlignedMemoryBuffer", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    winsim::StartRecordingCalls();
    Create();
    // The converter's input type is the first a transform is given.
    const auto typed = winsim::RecordedCalls("IMFTransform::SetInputType");
    winsim::StopRecordingCalls();
    ASSERT_FALSE(typed.empty());
    // In the first case the failure is aimed at the converter by its recorded pointer; in the
    // second it is aimed at any target.
    winsim::FailCall(c.operation, Code(E_OUTOFMEMORY),
                     {.target = c.converter_target ? typed.front().target : winsim::kAnyTarget});
    const auto failed = encoder_->encode(Frame(0));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(StartsWith(FailureText(failed.error()), "MFT H.264 encode failed: ")) << failed.error();
    // Frames 1 to 3 come out as indices 0 to 2, each with its own frame's timestamp.
    const auto frames = EncodeRange(1, 4);
    ASSERT_EQ(frames.size(), 3u);
    for (std::uint64_t n = 0; n < 3; ++n) {
      EXPECT_EQ(frames[n].frame_index, n) << "the unconverted frame took no index";
      EXPECT_EQ(frames[n].pts_us, pts_us_from_100ns(Frame(n + 1).timestamp_100ns));
    }
    encoder_.reset();
    texture_.Reset();
  }
}

TEST_F(SoftwareH264EncoderTest, AnOutputFormatChangeIsFollowedWithoutLosingFrames) {
  const std::uintptr_t encoder = CreateAndFindEncoderTarget();
  auto frames = EncodeRange(0, 2);
  // The target is the encoder's IMFTransform pointer.
  ASSERT_TRUE(winsim::SignalOutputStreamChange(reinterpret_cast<IMFTransform*>(encoder)));
  // Recording starts after the signal, so only calls made while frames 2 and 3 are encoded are
  // counted.
  winsim::StartRecordingCalls();
  const auto after = EncodeRange(2, 4);
  EXPECT_EQ(winsim::RecordedCalls("IMFTransform::SetOutputType").size(), 1u)
      << "the output type is set again";
  frames.insert(frames.end(), after.begin(), after.end());
  std::vector<std::uint64_t> indexes;
  for (const auto& frame : frames) indexes.push_back(frame.frame_index);
  // All four frames come out with consecutive indices across the change.
  EXPECT_EQ(indexes, (std::vector<std::uint64_t>{0, 1, 2, 3}));
}

TEST_F(SoftwareH264EncoderTest, FlushDrainsWhatTheEncoderHeldBack) {
  // Refusing low-latency mode (the last property set at creation) lets the encoder hold frames back.
  EncoderConfig config = Config();
  config.gop_length.reset();
  // nth = 5 fails the fifth SetValue call, the low-latency property, with E_NOTIMPL; creation
  // still succeeds.
  winsim::FailCall("ICodecAPI::SetValue", Code(E_NOTIMPL), {.nth = 5});
  Create(config);
  // A flush before any input succeeds and returns nothing.
  const auto before_any_frame = encoder_->flush();
  ASSERT_TRUE(before_any_frame) << before_any_frame.error();
  EXPECT_TRUE(before_any_frame->empty());
  auto frames = EncodeRange(0, 8);
  // Some of the eight frames must still be held back when the encode calls end, or the drain below
  // would test nothing.
  EXPECT_LT(frames.size(), 8u) << "nothing was held back";
  const auto drained = encoder_->flush();
  ASSERT_TRUE(drained) << drained.error();
  frames.insert(frames.end(), drained->begin(), drained->end());
  std::vector<std::uint64_t> indexes;
  for (const auto& frame : frames) indexes.push_back(frame.frame_index);
  // The encode results and the drain together hold every frame, once each and in order.
  EXPECT_EQ(indexes, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7}));

  const auto again = encoder_->flush();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->empty());
  // Draining sends a ProcessMessage, so failing that call fails the flush.
  winsim::FailCall("IMFTransform::ProcessMessage", Code(E_UNEXPECTED));
  const auto refused = encoder_->flush();
  ASSERT_FALSE(refused);
  EXPECT_TRUE(StartsWith(FailureText(refused.error()), "MFT H.264 drain failed: ")) << refused.error();
}

TEST_F(SoftwareH264EncoderTest, AFailedInitializationLeavesNothingBehind) {
  struct Case {
    const char* operation;
    unsigned nth;
  };
  // Each case fails one step of creation with E_OUTOFMEMORY, from COM and Media Foundation startup
  // through the second SetOutputType and SetInputType calls.
  const Case cases[] = {
      {"CoInitializeEx", 1},
      {"MFStartup", 1},
      {"ID3D11Device::CreateTexture2D", 1},
      {"MFCreateDXGISurfaceBuffer", 1},
      {"CoCreateInstance", 1},  // the colour converter
      {"CoCreateInstance", 2},  // the H.264 encoder
      {"IMFTransform::SetOutputType", 2},
      {"IMFTransform::SetInputType", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " #" + std::to_string(c.nth));
    winsim::FailCall(c.operation, Code(E_OUTOFMEMORY), {.nth = c.nth});
    // Created directly rather than through Create, since failure is expected.
    const auto created = SoftwareH264Encoder::create(Config(), device_.Get());
    // Cleared at once so that an nth failure creation never reached cannot carry into the next
    // case or the teardown.
    winsim::ClearCallScripts();
    ASSERT_FALSE(created);
    const std::string text = FailureText(created.error());
    EXPECT_TRUE(StartsWith(text, "MFT H.264 initialization failed: ")) << text;
    // The injected E_OUTOFMEMORY shows in the text as 0x8007000E.
    EXPECT_NE(text.find("(0x8007000E)"), std::string::npos) << text;
    EXPECT_EQ(winsim::CountLiveMFObjects(), winsim::MFLiveObjects{});
    // Only textures are counted, since the fixture's device is still alive.
    EXPECT_EQ(winsim::CountLiveD3D11Objects().textures, 0);
    // MFStartup was undone even when the failure came after it.
    EXPECT_EQ(winsim::MediaFoundationStartupCount(), 0);
  }
}

TEST_F(SoftwareH264EncoderTest, DroppingItEndsTheStreamsAndShutsMediaFoundationDown) {
  struct Case {
    const char* name;
    std::uint64_t frames;
    std::size_t streams_ended;
  };
  // The converter's stream counts as started with the encoder's, at the first frame.
  const Case cases[] = {{"before the first frame", 0, 1}, {"after two frames", 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Create();
    EXPECT_EQ(winsim::MediaFoundationStartupCount(), 1);
    EncodeRange(0, c.frames);
    // Two transforms, the converter and the encoder, are alive from creation on, whether or not a
    // frame was encoded.
    EXPECT_EQ(winsim::CountLiveMFObjects().transforms, 2);
    winsim::StartRecordingCalls();
    // Dropping the encoder is what sends end of stream, shuts Media Foundation down and frees the
    // transforms.
    encoder_.reset();
    // End of stream is the only message a drop sends, at most once to each transform.
    const auto messages = winsim::RecordedCalls("IMFTransform::ProcessMessage");
    ASSERT_EQ(messages.size(), c.streams_ended);
    if (messages.size() == 2) {
      // With two messages, each went to a different transform.
      EXPECT_NE(messages[0].target, messages[1].target);
    }
    EXPECT_EQ(winsim::RecordedCalls("MFShutdown").size(), 1u);
    EXPECT_EQ(winsim::CountLiveMFObjects(), winsim::MFLiveObjects{});
    EXPECT_EQ(winsim::MediaFoundationStartupCount(), 0);
    // Stopped at the end of each case so that the next Create is not recorded.
    winsim::StopRecordingCalls();
  }
}

}  // namespace
}  // namespace quorv::encode

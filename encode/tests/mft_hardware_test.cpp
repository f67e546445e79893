/*
 * Drives the Windows hardware Media Foundation encoder backend through winsim's Media Foundation
 * and Direct3D 11 layer, and checks what it refuses, the media types and codec values it hands the
 * transform, the frames and errors it returns, and the objects it leaves behind. The fixture makes
 * a device in SetUp; each test creates an encoder from that device, feeds it noisy textures
 * through Frame, and drains it with EncodeRange or, where a call could hang, with StreamRange.
 * Faults are injected by naming a platform call to FailCall, and the transform's view is read back
 * from LatestHardwareEncoder. Several winsim settings are process-wide, so TearDown restores them
 * before checking that no Media Foundation or Direct3D object is still alive.
 */
#include <gtest/gtest.h>

#include <platform/d3d11.h>
#include <platform/mf.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "backend/mft_hardware.h"
#include "common/system_error.h"
#include "given_media_types.h"
#include "platform/sim/call_script.h"
#include "platform/sim/d3d11_control.h"
#include "platform/sim/mf_control.h"
#include "platform/sim/world.h"
#include "test_support/log_capture.h"
#include "test_support/temp_file.h"

// x265 keeps a few of its own allocations past x265_encoder_close and x265_param_free (an encoder opened
// and closed alone leaks them too); they are the library's, not the stand-in's or the backend's. This
// definition takes the place of the Direct3D stand-in's, so it repeats that one's Vulkan driver.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer reads this hook once at start-up; each line of the returned string is one
  // suppression, so both libraries' leaks are ignored in every test of the program.
  return "leak:libx265.so\nleak:libvulkan_lvp.so\n";
}

namespace quorv::encode {
namespace {

using Microsoft::WRL::ComPtr;

// Both sides are even and non-zero, which create demands; Probe expects exactly these two numbers
// back from the decoded stream.
constexpr std::uint32_t kWidth = 128;
constexpr std::uint32_t kHeight = 96;

// The base configuration every test starts from: 30/1 fps at 2'000'000 bit/s, which reappears in
// the logged start-up line, in MF_MT_AVG_BITRATE and in CODECAPI_AVEncCommonMeanBitRate.
EncoderConfig Config(VideoCodec codec = VideoCodec::H264) {
  EncoderConfig config;
  config.codec = codec;
  config.width = kWidth;
  config.height = kHeight;
  config.frame_rate_num = 30;
  config.frame_rate_den = 1;
  config.bitrate = 2'000'000;
  // Long enough that every keyframe in these tests is one that was asked for.
  config.gop_length = 1000;
  return config;
}

// Expected messages are built from the same system text the backend reports, so tests compare
// whole strings instead of fragments.
std::string Text(HRESULT hr) {
  return hresult_error(hr).text();
}

// Gives a non-failure kind back as readable text rather than an empty string, so a mismatching
// expectation shows what came back.
std::string FailureText(const EncoderError& error) {
  const auto* failed = std::get_if<EncoderError::Failed>(&error.kind());
  return failed != nullptr ? failed->message : "not a failure: " + error.debug_string();
}

// rfind starting at position 0 can only match at the very start, so this is true exactly when text
// begins with prefix; for example "abc" and "ab" give 0, "xab" and "ab" do not.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Runs `call` on a thread of its own and gives its result, or ends the program when it has not returned
// after a generous while: a call that hangs cannot be reported by any check that comes after it.
template <class Call>
auto Finishes(const char* what, Call call) {
  // std::launch::async forces a separate thread, so the 60-second wait below runs even when the
  // call blocks forever.
  auto result = std::async(std::launch::async, std::move(call));
  if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << what << " never returned";
    std::fprintf(stderr, "%s never returned: the encoder waits for something that does not come\n", what);
    std::fflush(nullptr);
    // A future from std::async blocks in its destructor until the call ends, so returning with a
    // hung call would hang as well; _Exit skips destructors and atexit, which is also why every
    // stream is flushed first.
    std::_Exit(1);
  }
  return result.get();
}

// Frame indexes in output order, so a test can compare the whole sequence at once, with gaps and
// repeats showing up.
std::vector<std::uint64_t> Indexes(const std::vector<EncodedFrame>& frames) {
  std::vector<std::uint64_t> indexes;
  for (const EncodedFrame& frame : frames) indexes.push_back(frame.frame_index);
  return indexes;
}

// Builds a 32-bit unsigned codec value in the form the encoder record keeps, for exact comparison
// with Values().
winsim::HardwareCodecValue Ui4(const GUID& api, std::uint32_t value) {
  return {api, VT_UI4, value};
}

// What an independent decoder makes of a stream: "codec,width,height,pixel format,frames".
std::string Probe(const std::vector<EncodedFrame>& frames, const char* format) {
  // Named after the running test and process: ctest runs this program's tests side by side.
  const testing_support::TempFile file("stream");
  // The stream is written to a file because ffprobe reads it by path.
  const std::string path = file.string();
  {
    // The inner scope closes the stream, so every byte is on disk before ffprobe opens the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const EncodedFrame& frame : frames)
      out.write(reinterpret_cast<const char*>(frame.data->data()),
                static_cast<std::streamsize>(frame.data->size()));
  }
  // -count_frames makes ffprobe decode the whole stream, so nb_read_frames counts pictures that
  // actually decode; csv=p=0 leaves out the section name, and 2>&1 puts any decoder complaint into
  // the answer, where a failing comparison shows it.
  const std::string command = std::string("ffprobe -v error -f ") + format +
                              " -count_frames -select_streams v:0 -show_entries "
                              "stream=codec_name,width,height,pix_fmt,nb_read_frames -of csv=p=0 " +
                              path + " 2>&1";
  std::string answer;
  // When popen fails the answer stays empty and the caller's comparison fails.
  if (FILE* pipe = popen(command.c_str(), "r"); pipe != nullptr) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) answer += buffer;
    pclose(pipe);
  }
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == ',')) answer.pop_back();
  return answer;
}

// Owns the device, the one reused input texture and the encoder under test; members are released
// in TearDown in an order the live-object counts depend on.
class HardwareMftEncoderTest : public ::testing::Test {
 protected:
  // A fresh device per test; the encoders created here are handed this device.
  void SetUp() override { device_ = winsim::CreateStandInDevice(); }
  // Restores every process-wide winsim setting tests change, since a later test would otherwise
  // inherit them; the encoder, then the texture, then the device are released before counting,
  // because any one of them still held would show up as a live object.
  void TearDown() override {
    winsim::SetHardwareEncoderInputDepth(1);
    winsim::ClearCallScripts();
    winsim::StopRecordingCalls();
    winsim::SetWorld(winsim::DefaultWorld());
    encoder_.reset();
    texture_.Reset();
    device_.Reset();
    EXPECT_EQ(winsim::CountLiveMFObjects(), winsim::MFLiveObjects{});
    EXPECT_EQ(winsim::CountLiveD3D11Objects(), winsim::D3D11LiveObjects{});
    // Zero means every Media Foundation start-up made by the encoder was matched by a shutdown.
    EXPECT_EQ(winsim::MediaFoundationStartupCount(), 0);
  }

  // Stores the created encoder in encoder_, replacing any earlier one; later helpers call through
  // encoder_ and assume this ran.
  void Create(const EncoderConfig& config = Config()) {
    auto created = HardwareMftEncoder::create(config, device_.Get());
    ASSERT_TRUE(created) << created.error();
    encoder_ = std::move(*created);
  }

  // Frame `n` of a picture that changes everywhere from one frame to the next: BGRA, or FP16 scRGB for HDR.
  EncodeInput Frame(std::uint64_t n, bool hdr = false) {
    // An HDR frame is 8 bytes per pixel of FP16, an SDR one 4 bytes of BGRA.
    const DXGI_FORMAT format = hdr ? DXGI_FORMAT_R16G16B16A16_FLOAT : DXGI_FORMAT_B8G8R8A8_UNORM;
    const std::uint32_t pixel_bytes = hdr ? 8 : 4;
    // The texture is made on the first call only and then rewritten for each frame, so a test that
    // changes between SDR and HDR must Reset texture_ first, as the per-case loops do.
    if (!texture_) {
      D3D11_TEXTURE2D_DESC desc{};
      desc.Width = kWidth;
      desc.Height = kHeight;
      desc.MipLevels = 1;
      desc.ArraySize = 1;
      desc.Format = format;
      desc.SampleDesc.Count = 1;
      desc.Usage = D3D11_USAGE_DEFAULT;
      desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
      EXPECT_EQ(device_->CreateTexture2D(&desc, nullptr, texture_.GetAddressOf()), S_OK);
    }
    // 128 x 96 x 4 = 49,152 bytes for BGRA, twice that for FP16.
    std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight * pixel_bytes);
    // A different seed for each frame index, so no two frames share their noise.
    std::uint32_t noise = static_cast<std::uint32_t>(n) * 2654435761u + 1;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      noise = noise * 1664525u + 1013904223u;
      // The column number plus 8 per frame, XORed with the top five bits of the noise (0 to 31),
      // so every byte differs from the previous frame's and the encoder cannot skip a picture.
      const auto value = static_cast<std::uint8_t>((i / pixel_bytes % kWidth + n * 8) ^ (noise >> 27));
      // FP16 high bytes between 0x30 and 0x3B stay between a quarter and one.
      pixels[i] = hdr && i % 2 == 1 ? static_cast<std::uint8_t>(0x30 + value % 12) : value;
    }
    // Rows are tightly packed: 128 x 4 = 512 bytes per row for BGRA, 1,024 for FP16.
    EXPECT_TRUE(winsim::WriteTexturePixels(texture_.Get(), pixels.data(), kWidth * pixel_bytes));
    // Times are in 100 ns units, one frame of 333'333 at 30 fps after a 10'000 offset: frame 2
    // starts at 676'676. The wall clock of 1'000'000 + n lets a test tell each output frame's wall
    // clock apart.
    return EncodeInput{.texture = texture_,
                       .timestamp_100ns = static_cast<std::int64_t>(n) * 333'333 + 10'000,
                       .duration_100ns = 333'333,
                       .wall_clock_us = 1'000'000 + n,
                       .format = static_cast<std::uint32_t>(format)};
  }

  // Encodes frames first..last-1, then collects what is still inside; every frame that came out.
  std::vector<EncodedFrame> EncodeRange(std::uint64_t first, std::uint64_t last, bool hdr = false) {
    // Collects every frame returned by each encode and by the final flush, in the order they came.
    std::vector<EncodedFrame> out;
    for (std::uint64_t n = first; n < last; ++n) {
      auto frames = encoder_->encode(Frame(n, hdr));
      // A failed encode is reported with its frame number and the loop goes on, so one bad frame
      // does not hide the rest.
      EXPECT_TRUE(frames) << "frame " << n << ": " << frames.error();
      if (frames) out.insert(out.end(), frames->begin(), frames->end());
    }
    auto rest = encoder_->flush();
    EXPECT_TRUE(rest) << rest.error();
    if (rest) out.insert(out.end(), rest->begin(), rest->end());
    // After a flush nothing submitted may stay inside the encoder.
    EXPECT_FALSE(encoder_->holds_submitted_input());
    return out;
  }

  // The transform, as the target that names it in call scripts and controls.
  IMFTransform* CreateAndFindTransform(const EncoderConfig& config = Config()) {
    // Recording is on only around Create, so the first SetOutputType call seen is the one made on
    // this encoder's transform.
    winsim::StartRecordingCalls();
    Create(config);
    const auto calls = winsim::RecordedCalls("IMFTransform::SetOutputType");
    winsim::StopRecordingCalls();
    // nullptr when no such call was recorded; callers check for it before use.
    return calls.empty() ? nullptr : reinterpret_cast<IMFTransform*>(calls.front().target);
  }

  // Encodes frames first..last-1 as the encode loop does, waiting for the output of a held input once
  // after an encode that returned nothing, then flushes; every call within the time limit.
  std::vector<EncodedFrame> StreamRange(std::uint64_t first, std::uint64_t last) {
    std::vector<EncodedFrame> out;
    // Adds a result's frames to out, reporting a failure instead of stopping.
    const auto add = [&](const std::expected<std::vector<EncodedFrame>, EncoderError>& frames) {
      EXPECT_TRUE(frames) << frames.error();
      if (frames) out.insert(out.end(), frames->begin(), frames->end());
    };
    for (std::uint64_t n = first; n < last; ++n) {
      const EncodeInput input = Frame(n);
      auto frames = Finishes("encode", [&] { return encoder_->encode(input); });
      add(frames);
      // Waits only when an encode returned nothing yet the encoder still holds the submitted
      // input; every call goes through Finishes, so a hang ends the program with the call named.
      if (frames && frames->empty() && encoder_->holds_submitted_input())
        add(Finishes("wait for output", [&] { return encoder_->wait_for_submitted_output(); }));
    }
    add(Finishes("flush", [&] { return encoder_->flush(); }));
    // The flush must leave no submitted input behind.
    EXPECT_FALSE(encoder_->holds_submitted_input());
    return out;
  }

  // Codec values the most recent hardware transform was given, in the order they were set; empty
  // when no transform was recorded.
  std::vector<winsim::HardwareCodecValue> Values() {
    const auto record = winsim::LatestHardwareEncoder();
    return record ? record->values : std::vector<winsim::HardwareCodecValue>{};
  }

  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11Texture2D> texture_;
  std::unique_ptr<VideoEncoder> encoder_;
};

// The first two cases each break two rules and expect the first in the check order: H.264 HDR
// before 4:4:4, then 4:4:4 before odd or zero sizes.
TEST_F(HardwareMftEncoderTest, RefusesWhatItCannotEncodeInOrderBeforeTouchingComOrMediaFoundation) {
  struct Case {
    const char* name;
    EncoderConfig config;
    CapabilityText capability;
  };
  const auto with = [](auto change) {
    EncoderConfig config = Config();
    change(config);
    return config;
  };
  // 1920x1081 has an odd height, so it falls under the same rule as the odd width.
  const Case cases[] = {
      {"H.264 HDR wins over 4:4:4", with([](EncoderConfig& c) { c.hdr = true, c.yuv444 = true; }),
       "H.264 HDR input"},
      {"4:4:4 wins over odd sizes", with([](EncoderConfig& c) { c.yuv444 = true, c.width = 101; }),
       "4:4:4 input"},
      {"1920x1081", with([](EncoderConfig& c) { c.width = 1920, c.height = 1081; }),
       "odd or zero frame dimensions"},
      {"odd width", with([](EncoderConfig& c) { c.width = 101; }), "odd or zero frame dimensions"},
      {"zero width", with([](EncoderConfig& c) { c.width = 0; }), "odd or zero frame dimensions"},
      {"zero height of HEVC HDR",
       with([](EncoderConfig& c) { c.codec = VideoCodec::HEVC, c.hdr = true, c.height = 0; }),
       "odd or zero frame dimensions"},
  };
  // Recording runs through every case, so any platform call made before a refusal would show up in
  // the check at the end.
  winsim::StartRecordingCalls();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null device is enough: each configuration is refused before the device would be used.
    const auto created = HardwareMftEncoder::create(c.config, nullptr);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(),
              EncoderError(EncoderError::Unsupported{EncoderBackend::HardwareMft, c.capability}));
  }
  // Not a single platform call of any kind was made for the six refusals.
  EXPECT_EQ(winsim::RecordedCalls(), std::vector<winsim::RecordedCall>{});
}

// Each case creates its own encoder and texture; the probe checks codec, size, pixel format and a
// decoded count of 8, and the log line shows that only H.264 starts with long-term references.
TEST_F(HardwareMftEncoderTest, EachCodecGivesAStreamThatAnIndependentDecoderReadsWholly) {
  struct Case {
    VideoCodec codec;
    bool hdr;
    const char* format;
    const char* probed;
    const char* logged;
  };
  const Case cases[] = {
      {VideoCodec::H264, false, "h264", "h264,128,96,yuv420p,8",
       "Windows hardware MFT initialized: H264 128x96 30/1 fps 2000000 bps LTR=true"},
      {VideoCodec::HEVC, false, "hevc", "hevc,128,96,yuv420p,8",
       "Windows hardware MFT initialized: HEVC 128x96 30/1 fps 2000000 bps LTR=false"},
      {VideoCodec::HEVC, true, "hevc", "hevc,128,96,yuv420p10le,8",
       "Windows hardware MFT initialized: HEVC 128x96 30/1 fps 2000000 bps LTR=false"},
      {VideoCodec::AV1, false, "obu", "av1,128,96,yuv420p,8",
       "Windows hardware MFT initialized: AV1 128x96 30/1 fps 2000000 bps LTR=false"},
      {VideoCodec::AV1, true, "obu", "av1,128,96,yuv420p10le,8",
       "Windows hardware MFT initialized: AV1 128x96 30/1 fps 2000000 bps LTR=false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probed);
    // A new log capture per case, so the count below sees only this case's start-up line.
    const testing_support::LogCapture log;
    EncoderConfig config = Config(c.codec);
    config.hdr = c.hdr;
    Create(config);
    EXPECT_EQ(log.count(c.logged), 1u);
    // A new rate and a keyframe halfway: x265 restarts for the rate, libaom and OpenH264 carry on.
    auto frames = EncodeRange(0, 4, c.hdr);
    // Both changes fall between frame 3 and frame 4, so frame 4 is the one that must come out as a
    // keyframe.
    ASSERT_TRUE(encoder_->set_rate_control(BitrateControl{500'000}));
    ASSERT_TRUE(encoder_->request_keyframe());
    const auto later = EncodeRange(4, 8, c.hdr);
    frames.insert(frames.end(), later.begin(), later.end());
    // Eight frames in, eight out: one output per input across the rate change, the keyframe
    // request and both flushes.
    ASSERT_EQ(frames.size(), 8u);
    for (std::uint64_t n = 0; n < frames.size(); ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(frames[n].frame_index, n);
      // The output time is the input's 100 ns time turned to microseconds by the product's own
      // conversion.
      EXPECT_EQ(frames[n].pts_us, pts_us_from_100ns(Frame(n, c.hdr).timestamp_100ns));
      EXPECT_EQ(frames[n].wall_clock_us, 1'000'000 + n);
      EXPECT_EQ(frames[n].keyframe, n == 0 || n == 4);
      EXPECT_EQ(frames[n].codec_config.has_value(), n == 0) << "the sequence header goes out once";
    }
    EXPECT_EQ(Probe(frames, c.format), c.probed);
    const auto record = winsim::LatestHardwareEncoder();
    ASSERT_TRUE(record);
    // The record's flags for this transform are checked only after a whole run through it.
    EXPECT_TRUE(record->unlocked);
    EXPECT_TRUE(record->device_manager);
    // The texture goes too, because the next case may use the other pixel format and the texture
    // is made only once.
    encoder_.reset();
    texture_.Reset();
  }
}

// One configuration, and what the product says the transform is given for it.
struct MediaTypeCase {
  const char* name;
  VideoCodec codec;
  // The defaults give an SDR, 30/1 configuration with the encoder's own profile and bit-rate mode.
  bool hdr = false;
  std::uint32_t rate_num = 30;
  std::uint32_t rate_den = 1;
  // Left empty, the profile is the encoder's choice per codec: 100 for H.264, 1 for SDR and 2 for
  // HDR HEVC and AV1 in the cases below.
  std::optional<std::uint32_t> profile;
  // A QP switches the configuration to constant quality; the output type still carries the
  // 2'000'000 bit rate.
  std::optional<std::uint8_t> qp;
  // The output type's subtype, MF_MT_MPEG2_PROFILE and MF_MT_FRAME_RATE (numerator, denominator).
  GUID subtype;
  std::uint32_t given_profile;
  std::pair<std::uint32_t, std::uint32_t> given_rate{30, 1};
};

// gtest prints a parameter through this overload, so failure messages name the case instead of
// dumping its bytes.
void PrintTo(const MediaTypeCase& c, std::ostream* out) {
  *out << c.name;
}

class HardwareMftMediaTypes : public HardwareMftEncoderTest,
                              public ::testing::WithParamInterface<MediaTypeCase> {};

// Both types carry size, progressive scan and rate, and for HDR BT.2020 primaries and matrix, the PQ
// transfer, studio range and MPEG-2 chroma siting; the output adds the bit rate (also in QP mode) and the
// profile, the input its stride; nothing else. Only the first input is marked as a discontinuity.
TEST_P(HardwareMftMediaTypes, AreWhatTheProductPrescribesAndOnlyTheFirstInputIsADiscontinuity) {
  using namespace given_types;
  // The configuration is built from the case on top of Config, so every field not in the case
  // keeps its base value.
  const MediaTypeCase& c = GetParam();
  EncoderConfig config = Config(c.codec);
  config.hdr = c.hdr;
  config.frame_rate_num = c.rate_num;
  config.frame_rate_den = c.rate_den;
  config.profile = c.profile;
  config.qp = c.qp;
  Create(config);
  // Three frames, so the input count and the discontinuity list below have something to tell
  // apart.
  EXPECT_EQ(EncodeRange(0, 3, c.hdr).size(), 3u);

  const auto record = winsim::LatestHardwareEncoder();
  ASSERT_TRUE(record);
  const std::vector<Item> frames = {
      {MF_MT_MAJOR_TYPE, Value(MFMediaType_Video)},
      {MF_MT_FRAME_SIZE, Packed(kWidth, kHeight)},
      {MF_MT_INTERLACE_MODE, Number(2)},
      {MF_MT_FRAME_RATE, Packed(c.given_rate.first, c.given_rate.second)},
  };
  // Colour items go into both types for HDR only; SDR types must carry none.
  const std::vector<Item> colour = c.hdr ? std::vector<Item>{{MF_MT_VIDEO_PRIMARIES, Number(9)},
                                                             {MF_MT_TRANSFER_FUNCTION, Number(15)},
                                                             {MF_MT_YUV_MATRIX, Number(4)},
                                                             {MF_MT_VIDEO_NOMINAL_RANGE, Number(2)},
                                                             {MF_MT_VIDEO_CHROMA_SITING, Number(5)}}
                                         : std::vector<Item>{};
  const std::vector<Item> output = {{MF_MT_SUBTYPE, Value(c.subtype)},
                                    {MF_MT_AVG_BITRATE, Number(2'000'000)},
                                    {MF_MT_MPEG2_PROFILE, Number(c.given_profile)}};
  // P010 for HDR input, NV12 otherwise; the stride is 2 x 128 = 256 bytes per row for P010 and 128
  // for NV12.
  const std::vector<Item> input = {{MF_MT_SUBTYPE, Value(c.hdr ? MFVideoFormat_P010 : MFVideoFormat_NV12)},
                                   {MF_MT_DEFAULT_STRIDE, Number(c.hdr ? 2 * kWidth : kWidth)}};
  // Exactly these items and no others: any extra attribute given to the transform makes the
  // comparison fail.
  EXPECT_EQ(Lines(record->given.output_type), Lines(Joined({frames, output, colour})));
  EXPECT_EQ(Lines(record->given.input_type), Lines(Joined({frames, input, colour})));
  EXPECT_EQ(record->given.inputs, 3u);
  // Of inputs 0, 1 and 2, only input 0 was marked.
  EXPECT_EQ(record->given.discontinuous_inputs, std::vector<std::uint64_t>{0});
}

// Named constants so the designated initialisers below stay short.
constexpr GUID kH264 = MFVideoFormat_H264;
constexpr GUID kH265 = MFVideoFormat_H265;
constexpr GUID kAv01 = MFVideoFormat_AV1;

// The name generator turns each case's name into its test name, which is also why names must be
// valid identifiers and unique.
INSTANTIATE_TEST_SUITE_P(
    Configurations, HardwareMftMediaTypes,
    ::testing::Values(
        MediaTypeCase{.name = "H264", .codec = VideoCodec::H264, .subtype = kH264, .given_profile = 100},
        MediaTypeCase{.name = "H264WithItsOwnProfile",
                      .codec = VideoCodec::H264,
                      .profile = 77,
                      .subtype = kH264,
                      .given_profile = 77},
        MediaTypeCase{.name = "Hevc", .codec = VideoCodec::HEVC, .subtype = kH265, .given_profile = 1},
        MediaTypeCase{.name = "HevcAtConstantQp",
                      .codec = VideoCodec::HEVC,
                      .qp = 28,
                      .subtype = kH265,
                      .given_profile = 1},
        MediaTypeCase{
            .name = "HevcHdr", .codec = VideoCodec::HEVC, .hdr = true, .subtype = kH265, .given_profile = 2},
        MediaTypeCase{.name = "Av1", .codec = VideoCodec::AV1, .subtype = kAv01, .given_profile = 1},
        MediaTypeCase{
            .name = "Av1Hdr", .codec = VideoCodec::AV1, .hdr = true, .subtype = kAv01, .given_profile = 2},
        // A zero in the frame rate counts as one.
        MediaTypeCase{.name = "ZeroRateNumerator",
                      .codec = VideoCodec::H264,
                      .rate_num = 0,
                      .subtype = kH264,
                      .given_profile = 100,
                      .given_rate = {1, 1}},
        MediaTypeCase{.name = "ZeroRateDenominator",
                      .codec = VideoCodec::H264,
                      .rate_den = 0,
                      .subtype = kH264,
                      .given_profile = 100,
                      .given_rate = {30, 1}},
        MediaTypeCase{.name = "ZeroRate",
                      .codec = VideoCodec::H264,
                      .rate_num = 0,
                      .rate_den = 0,
                      .subtype = kH264,
                      .given_profile = 100,
                      .given_rate = {1, 1}}),
    [](const ::testing::TestParamInfo<MediaTypeCase>& c) { return std::string(c.param.name); });

// Here the transform hands out its own output samples instead of taking the encoder's; the probe
// shows those four frames still decode.
TEST_F(HardwareMftEncoderTest, TakesTheOutputSamplesOfATransformThatProvidesThem) {
  winsim::SetHardwareEncodersProvideSamples(true);
  Create();
  // Switched off right after creation, since TearDown does not reset this setting.
  winsim::SetHardwareEncodersProvideSamples(false);
  // The stand-in refuses a caller's sample in this mode, so every frame came in one of its own.
  const auto frames = EncodeRange(0, 4);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(Probe(frames, "h264"), "h264,128,96,yuv420p,4");
}

// The values set at creation must be exactly these, in this order; later changes only add to the
// end of the list.
TEST_F(HardwareMftEncoderTest, SetsTheCodecValuesOfItsRateControlAndForcesOnlyTheFirstKeyframe) {
  Create();
  const std::vector<winsim::HardwareCodecValue> created = {
      Ui4(CODECAPI_AVEncCommonRateControlMode, eAVEncCommonRateControlMode_CBR),
      Ui4(CODECAPI_AVEncCommonMeanBitRate, 2'000'000),
      {CODECAPI_AVLowLatencyMode, VT_BOOL, 1},
      Ui4(CODECAPI_AVEncMPVDefaultBPictureCount, 0),
      Ui4(CODECAPI_AVEncMPVGOPSize, 1000),
      Ui4(CODECAPI_AVEncVideoLTRBufferControl, 0x10002),
  };
  EXPECT_EQ(Values(), created);
  // With long-term references, every capability the product reports is present.
  EXPECT_EQ(encoder_->capabilities(), (EncoderCapabilities{.reference_invalidation = true,
                                                           .long_term_references = true,
                                                           .hardware_encoder = true,
                                                           .keyframe_requests = true,
                                                           .rate_control_changes = true}));
  // Frame 0 forces the only keyframe; frame 1 adds no value.
  EncodeRange(0, 2);
  ASSERT_TRUE(encoder_->set_rate_control(BitrateControl{500'000}));
  // After two frames the list gained one keyframe force from frame 0, then the new mean bit rate
  // from the rate change.
  auto expected = created;
  expected.push_back(Ui4(CODECAPI_AVEncVideoForceKeyFrame, 1));
  expected.push_back(Ui4(CODECAPI_AVEncCommonMeanBitRate, 500'000));
  EXPECT_EQ(Values(), expected);

  // The next SetValue fails, so a change to constant QP is refused with the step named and the
  // system text attached.
  winsim::FailCall("ICodecAPI::SetValue", static_cast<std::uint32_t>(E_ACCESSDENIED));
  const auto refused = encoder_->set_rate_control(ConstantQpControl{30});
  ASSERT_FALSE(refused);
  EXPECT_EQ(FailureText(refused.error()), "set hardware MFT rate control failed: " + Text(E_ACCESSDENIED));
}

// Without a GOP length and with a QP, the transform gets quality mode and the QP as an unsigned
// 64-bit value, and no GOP size or long-term buffer value at all.
TEST_F(HardwareMftEncoderTest, ConstantQpHevcSetsQualityModeWithAnEightByteQpAndNoLongTermReferences) {
  EncoderConfig config = Config(VideoCodec::HEVC);
  config.qp = 28;
  // No gop_length means no GOP size value is set, which the exact list below confirms.
  config.gop_length.reset();
  const testing_support::LogCapture log;
  Create(config);
  EXPECT_EQ(log.count("Windows hardware MFT initialized: HEVC 128x96 30/1 fps QP=28 LTR=false"), 1u);
  EXPECT_EQ(Values(), (std::vector<winsim::HardwareCodecValue>{
                          Ui4(CODECAPI_AVEncCommonRateControlMode, eAVEncCommonRateControlMode_Quality),
                          {CODECAPI_AVEncVideoEncodeQP, VT_UI8, 28},
                          {CODECAPI_AVLowLatencyMode, VT_BOOL, 1},
                          Ui4(CODECAPI_AVEncMPVDefaultBPictureCount, 0),
                      }));
  EXPECT_EQ(encoder_->capabilities(),
            (EncoderCapabilities{
                .hardware_encoder = true, .keyframe_requests = true, .rate_control_changes = true}));
  // Without long-term references a refresh does nothing and an invalidation asks for a keyframe.
  EncodeRange(0, 2);
  // A refresh without long-term references sets nothing, so frame 2 owes its keyframe to the
  // invalidation alone.
  encoder_->refresh_long_term_reference();
  ASSERT_TRUE(
      encoder_->invalidate_references(ReferenceInvalidation{.anchor_valid = true, .anchor_frame = 1}));
  const auto frames = EncodeRange(2, 4);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(frames[0].keyframe);
  EXPECT_FALSE(frames[1].keyframe);
  // The refresh left no mark on any frame.
  EXPECT_FALSE(frames[0].long_term_reference);
}

// Two slots are filled in turn; invalidating back to a frame held in a slot gives a recovery
// frame, and invalidating back to one held in no slot gives a keyframe that empties both slots.
TEST_F(HardwareMftEncoderTest, MarksLongTermReferencesInTurnAndRecoversFromOneThatHoldsTheAnchor) {
  Create();
  EncodeRange(0, 1);
  // Values from creation and frame 0 are counted here and skipped below, so the comparison sees
  // only what this test's calls added.
  const std::size_t before = Values().size();
  encoder_->refresh_long_term_reference();
  const auto first = EncodeRange(1, 3);  // frame 1 goes to slot 0
  encoder_->refresh_long_term_reference();
  const auto second = EncodeRange(3, 4);  // frame 3 goes to slot 1
  // Frame 1 sits in slot 0, so frame 4 is encoded as a recovery from it.
  ASSERT_TRUE(
      encoder_->invalidate_references(ReferenceInvalidation{.anchor_valid = true, .anchor_frame = 1}));
  const auto recovered = EncodeRange(4, 5);
  // Frame 2 was never marked, so the only way back is a keyframe at frame 5.
  ASSERT_TRUE(
      encoder_->invalidate_references(ReferenceInvalidation{.anchor_valid = true, .anchor_frame = 2}));
  const auto forced = EncodeRange(5, 6);
  // Frames 1 to 5 came out one each.
  ASSERT_EQ(first.size() + second.size() + recovered.size() + forced.size(), 5u);
  EXPECT_TRUE(first[0].long_term_reference);
  EXPECT_FALSE(first[1].long_term_reference);
  EXPECT_TRUE(second[0].long_term_reference);
  EXPECT_TRUE(recovered[0].recovery);
  EXPECT_FALSE(recovered[0].long_term_reference);
  EXPECT_FALSE(forced[0].recovery);
  EXPECT_TRUE(forced[0].keyframe) << "frame 2 is in neither slot";
  const auto values = Values();
  // The exact values added by the two marks, the use of a slot and the forced keyframe, in that
  // order.
  EXPECT_EQ(std::vector<winsim::HardwareCodecValue>(values.begin() + static_cast<std::ptrdiff_t>(before),
                                                    values.end()),
            (std::vector<winsim::HardwareCodecValue>{
                Ui4(CODECAPI_AVEncVideoMarkLTRFrame, 0),
                Ui4(CODECAPI_AVEncVideoMarkLTRFrame, 1),
                Ui4(CODECAPI_AVEncVideoUseLTRFrame, 0x10001),
                Ui4(CODECAPI_AVEncVideoForceKeyFrame, 1),
            }));
  // The forced keyframe cleared both slots: the next refresh marks slot 0 again.
  encoder_->refresh_long_term_reference();
  EncodeRange(6, 7);
  // Slot 0 again, although slot 1 was the next one before the keyframe emptied both.
  EXPECT_EQ(Values().back(), Ui4(CODECAPI_AVEncVideoMarkLTRFrame, 0));
}

// A fault at any step of submitting a frame fails that encode with the step in its message, and
// the encoder still takes the next frames.
TEST_F(HardwareMftEncoderTest, AFailingEncodeStepIsNamedAndTheNextEncodeGoesOn) {
  struct Case {
    const char* operation;
    std::string message;
  };
  const Case cases[] = {
      {"IMFSample::SetSampleTime", "set hardware MFT input time failed: " + Text(E_ACCESSDENIED)},
      {"IMFSample::SetSampleDuration", "set hardware MFT input duration failed: " + Text(E_ACCESSDENIED)},
      {"IMFAttributes::SetUINT32", "set hardware MFT discontinuity failed: " + Text(E_ACCESSDENIED)},
      {"ICodecAPI::SetValue", "force hardware MFT keyframe failed: " + Text(E_ACCESSDENIED)},
      {"IMFTransform::ProcessInput", "hardware MFT ProcessInput failed: " + Text(E_ACCESSDENIED)},
      {"IMFMediaEventGenerator::GetEvent", "hardware MFT GetEvent failed: " + Text(E_ACCESSDENIED)},
  };
  // Each case gets a fresh encoder, so the failure always meets frame 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    Create();
    winsim::FailCall(c.operation, static_cast<std::uint32_t>(E_ACCESSDENIED));
    const auto failed = encoder_->encode(Frame(0));
    ASSERT_FALSE(failed);
    EXPECT_EQ(FailureText(failed.error()), c.message);
    // With the fault cleared, frames 1 and 2 both come out, so the failed call left the encoder
    // usable.
    winsim::ClearCallScripts();
    EXPECT_EQ(EncodeRange(1, 3).size(), 2u);
    encoder_.reset();
  }
}

// Faults in taking output: the call that collects it, encode or flush, fails with the step named.
TEST_F(HardwareMftEncoderTest, AFailingCollectStepIsNamed) {
  struct Case {
    const char* operation;
    unsigned nth;  // the transform reads the input sample's buffer first
    std::string message;
  };
  const Case cases[] = {
      {"IMFSample::GetBufferByIndex", 2, "get hardware MFT output buffer failed: " + Text(E_ACCESSDENIED)},
      {"IMFMediaBuffer::SetCurrentLength", 1,
       "reset hardware MFT output buffer failed: " + Text(E_ACCESSDENIED)},
      {"IMFTransform::ProcessOutput", 1, "hardware MFT ProcessOutput failed: " + Text(E_ACCESSDENIED)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    Create();
    // nth picks which call of that name fails, counting from 1 after the script is set.
    winsim::FailCall(c.operation, static_cast<std::uint32_t>(E_ACCESSDENIED), {.nth = c.nth});
    // The output is collected by the encode when it is ready by then, otherwise by the flush.
    auto encoded = encoder_->encode(Frame(0));
    // If the encode returned without error, the output was not taken yet and the flush meets the
    // fault; otherwise the encode's own error is the one checked.
    const auto failed = encoded ? encoder_->flush() : std::move(encoded);
    ASSERT_FALSE(failed);
    EXPECT_EQ(FailureText(failed.error()), c.message);
    winsim::ClearCallScripts();
    encoder_.reset();
  }
}

// An MEError event and an event that carries a failing status both fail the encode that reads
// them; the encoder drops the frame and starts again with a keyframe.
TEST_F(HardwareMftEncoderTest, EventsThatReportAnErrorFailTheEncodeThatReadsThemAndCostItsFrame) {
  struct Case {
    MediaEventType type;
    HRESULT status;
    std::string message;
  };
  const Case cases[] = {
      {MEError, S_OK, "hardware MFT reported an error"},
      {MEUnknown, E_FAIL, "hardware MFT event failed: " + Text(E_FAIL)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Create();
    // After the first METransformNeedInput: the first encode submits, then reads it.
    ASSERT_TRUE(winsim::QueueHardwareEncoderEvent(c.type, c.status));
    // The first encode submits frame 0 and then reads the queued event.
    const auto failed = encoder_->encode(Frame(0));
    ASSERT_FALSE(failed);
    EXPECT_EQ(FailureText(failed.error()), c.message);
    // An error may have cost the submitted frame its output: it is given up, and the host gets a keyframe.
    EXPECT_FALSE(encoder_->holds_submitted_input());
    // Frames 1 and 2 are the only ones out: frame 0 never appears, and frame 1 is the keyframe.
    const auto frames = StreamRange(1, 3);
    EXPECT_EQ(Indexes(frames), (std::vector<std::uint64_t>{1, 2}));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[0].keyframe);
    EXPECT_FALSE(frames[1].keyframe);
    encoder_.reset();
  }
}

// The texture is BGRA, but the input claims FP16 to an SDR encoder; the format field alone decides
// the refusal.
TEST_F(HardwareMftEncoderTest, RefusesATextureFormatItCannotConvert) {
  Create();
  EncodeInput input = Frame(0);
  input.format = DXGI_FORMAT_R16G16B16A16_FLOAT;
  const auto refused = encoder_->encode(input);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            EncoderError(EncoderError::Unsupported{EncoderBackend::HardwareMft, "D3D11 texture format"}));
}

// Failing any of these creation steps makes create give up with the system text of the failure as
// the reason.
TEST_F(HardwareMftEncoderTest, ACandidateThatFailsAStepIsAbandonedWithTheSystemText) {
  const char* const operations[] = {
      "IMFActivate::ActivateObject",  "IMFTransform::GetAttributes", "MFCreateDXGIDeviceManager",
      "IMFTransform::ProcessMessage", "ICodecAPI::SetValue",         "IMFTransform::SetOutputType",
      "IMFTransform::SetInputType",   "MFCreateDXGISurfaceBuffer",   "IMFTransform::GetOutputStreamInfo",
  };
  // The same fault is set anew for each step and cleared after, so exactly one step fails per
  // case.
  for (const char* operation : operations) {
    SCOPED_TRACE(operation);
    winsim::FailCall(operation, static_cast<std::uint32_t>(E_ACCESSDENIED));
    const auto created = HardwareMftEncoder::create(Config(), device_.Get());
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), EncoderError(EncoderError::BackendUnavailable{EncoderBackend::HardwareMft,
                                                                             Text(E_ACCESSDENIED)}));
    winsim::ClearCallScripts();
  }
}

TEST_F(HardwareMftEncoderTest, TriesTheAdaptersEncodersInTurnAndNamesWhatIsMissing) {
  // A second adapter copied from the first, with its own LUID, no outputs and only an H.264
  // encoder, so H.264 has two candidates, HEVC one and AV1 none.
  winsim::World world = winsim::DefaultWorld();
  winsim::WorldAdapter second = world.adapters[0];
  second.description = "Second adapter";
  second.luid_low += 1;
  second.outputs.clear();
  second.hardware_encoders = {"h264"};
  world.adapters[0].hardware_encoders = {"h264", "hevc"};
  world.adapters.push_back(second);
  winsim::SetWorld(world);

  // The first adapter's H.264 encoder fails; the second one's takes over.
  winsim::FailCall("IMFActivate::ActivateObject", static_cast<std::uint32_t>(E_ACCESSDENIED));
  Create();
  encoder_.reset();

  // Both activations now fail, and the two reasons are joined with "; " in the order the
  // candidates were tried.
  winsim::FailCall("IMFActivate::ActivateObject", static_cast<std::uint32_t>(E_ACCESSDENIED));
  winsim::FailCall("IMFActivate::ActivateObject", static_cast<std::uint32_t>(E_OUTOFMEMORY));
  const auto both = HardwareMftEncoder::create(Config(), device_.Get());
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error(),
            EncoderError(EncoderError::BackendUnavailable{
                EncoderBackend::HardwareMft, Text(E_ACCESSDENIED) + "; " + Text(E_OUTOFMEMORY)}));

  // No adapter lists AV1, so the reason names the missing codec instead of an HRESULT.
  const auto none = HardwareMftEncoder::create(Config(VideoCodec::AV1), device_.Get());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), EncoderError(EncoderError::BackendUnavailable{
                              EncoderBackend::HardwareMft, "no hardware AV1 encoder MFT was registered"}));

  // Failing enumeration itself leaves no candidate list, and the reason is its system text.
  winsim::FailCall("MFTEnumEx", static_cast<std::uint32_t>(E_ACCESSDENIED));
  const auto unlisted = HardwareMftEncoder::create(Config(VideoCodec::HEVC), device_.Get());
  ASSERT_FALSE(unlisted);
  EXPECT_EQ(unlisted.error(), EncoderError(EncoderError::BackendUnavailable{EncoderBackend::HardwareMft,
                                                                            Text(E_ACCESSDENIED)}));
}

// Frame 0 is held inside the transform, a fault is arranged, then the next encode or flush meets
// it; every call must return, the stream must continue in order, and a lost frame must be followed
// by a keyframe.
TEST_F(HardwareMftEncoderTest, NoCallWaitsForAnOutputThatWasAnnouncedAndNotTakenOrCanNoLongerCome) {
  struct Fault {
    const char* name;
    // Arranged while the transform holds frame 0 back, so that the next call is the one that meets it.
    std::function<void(IMFTransform*)> arrange;
    // What the call that meets it answers; empty: it succeeds.
    std::string message;
    // Whether frame 0 never comes out, so the first frame out is frame 1.
    bool lost;
  };
  // Builds an arrange step that fails the nth call of one operation with E_ACCESSDENIED.
  const auto fail = [](const char* operation, unsigned nth = 1) {
    return [operation, nth](IMFTransform*) {
      winsim::FailCall(operation, static_cast<std::uint32_t>(E_ACCESSDENIED), {.nth = nth});
    };
  };
  // Only a prefix of each message is checked, since the read failure's text may go on after it.
  const Fault faults[] = {
      {"output buffer", fail("IMFSample::GetBufferByIndex"),
       "get hardware MFT output buffer failed: " + Text(E_ACCESSDENIED), true},
      {"output buffer reset", fail("IMFMediaBuffer::SetCurrentLength"),
       "reset hardware MFT output buffer failed: " + Text(E_ACCESSDENIED), true},
      {"ProcessOutput", fail("IMFTransform::ProcessOutput"),
       "hardware MFT ProcessOutput failed: " + Text(E_ACCESSDENIED), true},
      // The transform itself writes the output through the first one.
      {"reading the output", fail("IMFSample::ConvertToContiguousBuffer", 2),
       "read hardware MFT output failed: ", true},
      {"MEError without output", [](IMFTransform*) { ASSERT_TRUE(winsim::FailNextHardwareEncoderPicture()); },
       "hardware MFT event failed: " + Text(E_FAIL), true},
      {"format change",
       [](IMFTransform* transform) { ASSERT_TRUE(winsim::SignalOutputStreamChange(transform)); }, "", false},
  };
  enum class Next { Encode, Flush };
  for (const Fault& fault : faults) {
    for (const Next next : {Next::Encode, Next::Flush}) {
      SCOPED_TRACE(std::string(fault.name) + (next == Next::Encode ? ", then encode" : ", then flush"));
      // The transform is needed for the format-change case, which signals on that object.
      IMFTransform* transform = CreateAndFindTransform();
      ASSERT_NE(transform, nullptr);
      // While output is held, frame 0's encode returns nothing with the input still inside.
      ASSERT_TRUE(winsim::HoldHardwareEncoderOutput(true));
      const auto held = encoder_->encode(Frame(0));
      ASSERT_TRUE(held) << held.error();
      ASSERT_TRUE(held->empty());
      fault.arrange(transform);
      // The hold ends before the call, so the output can come and the arranged fault is met.
      ASSERT_TRUE(winsim::HoldHardwareEncoderOutput(false));
      const EncodeInput input = Frame(1);
      // The same call, encode of frame 1 or flush, serves both the call that meets the fault and
      // the one after it.
      const auto call = [&] { return next == Next::Encode ? encoder_->encode(input) : encoder_->flush(); };

      std::vector<EncodedFrame> frames;
      const auto met = Finishes("the call that meets the fault", call);
      if (fault.message.empty()) {
        ASSERT_TRUE(met) << met.error();
        frames.insert(frames.end(), met->begin(), met->end());
      } else {
        ASSERT_FALSE(met);
        EXPECT_TRUE(StartsWith(FailureText(met.error()), fault.message)) << met.error();
      }
      // With the fault cleared, the same call is made once more and must succeed.
      winsim::ClearCallScripts();
      const auto after = Finishes("the call after it", call);
      ASSERT_TRUE(after) << after.error();
      frames.insert(frames.end(), after->begin(), after->end());
      const auto later = StreamRange(2, 6);
      frames.insert(frames.end(), later.begin(), later.end());

      // Frame 0 comes out, or its loss is followed by a keyframe; the rest streams on in order.
      const auto indexes = Indexes(frames);
      // At least the four frames from StreamRange, plus whatever the first two calls gave.
      ASSERT_GE(frames.size(), 4u);
      EXPECT_EQ(indexes.front(), fault.lost ? 1u : 0u);
      for (std::size_t i = 1; i < indexes.size(); ++i) EXPECT_EQ(indexes[i], indexes[i - 1] + 1);
      // The first frame out is frame 0's keyframe, or the keyframe that follows its loss; no later
      // frame may be one.
      EXPECT_TRUE(frames.front().keyframe);
      for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_FALSE(frames[i].keyframe) << indexes[i];
      // An independent decoder reads every collected frame, so nothing went out broken.
      EXPECT_EQ(Probe(frames, "h264"), "h264,128,96,yuv420p," + std::to_string(frames.size()));
      encoder_.reset();
      texture_.Reset();
    }
  }
}

// Frames already taken in a call are returned even when a later step of that call fails, and the
// failure is logged instead of returned.
TEST_F(HardwareMftEncoderTest, FramesCollectedBeforeAFailureInTheSameCallGoOut) {
  {
    SCOPED_TRACE("encode");
    Create();
    ASSERT_TRUE(winsim::HoldHardwareEncoderOutput(true));
    const auto held = encoder_->encode(Frame(0));
    ASSERT_TRUE(held && held->empty());
    // The next encode takes frame 0's output while it waits to submit frame 1, which then fails.
    winsim::FailCall("IMFTransform::ProcessInput", static_cast<std::uint32_t>(E_ACCESSDENIED));
    ASSERT_TRUE(winsim::HoldHardwareEncoderOutput(false));
    const testing_support::LogCapture log;
    const EncodeInput input = Frame(1);
    const auto frames = Finishes("encode", [&] { return encoder_->encode(input); });
    ASSERT_TRUE(frames) << frames.error();
    EXPECT_EQ(Indexes(*frames), std::vector<std::uint64_t>{0});
    // The log names the count of frames that went out and the failure after them.
    EXPECT_EQ(log.count("hardware MFT failed after 1 frame(s) were collected, which go out: encoder failed: "
                        "hardware MFT ProcessInput failed: " +
                        Text(E_ACCESSDENIED)),
              1u);
    encoder_.reset();
    texture_.Reset();
  }
  {
    SCOPED_TRACE("flush");
    // Three inputs before the first output: the flush alone collects frames 0 and 1.
    winsim::SetHardwareEncoderInputDepth(3);
    Create();
    for (std::uint64_t n = 0; n < 2; ++n) {
      const auto frames = encoder_->encode(Frame(n));
      ASSERT_TRUE(frames && frames->empty());
    }
    // The second ProcessOutput fails, so frame 0 is collected and frame 1 is lost.
    winsim::FailCall("IMFTransform::ProcessOutput", static_cast<std::uint32_t>(E_ACCESSDENIED), {.nth = 2});
    const testing_support::LogCapture log;
    const auto flushed = Finishes("flush", [&] { return encoder_->flush(); });
    ASSERT_TRUE(flushed) << flushed.error();
    EXPECT_EQ(Indexes(*flushed), std::vector<std::uint64_t>{0});
    EXPECT_EQ(log.count("hardware MFT failed after 1 frame(s) were collected, which go out: encoder failed: "
                        "hardware MFT ProcessOutput failed: " +
                        Text(E_ACCESSDENIED)),
              1u);
    // Frame 1 was lost with the failure: the next one is a keyframe.
    const auto later = StreamRange(2, 4);
    EXPECT_EQ(Indexes(later), (std::vector<std::uint64_t>{2, 3}));
    ASSERT_FALSE(later.empty());
    EXPECT_TRUE(later.front().keyframe);
  }
}

// At input depths of 2 and 4, every frame comes out in order with its own times, and the flush
// drains what the transform still holds.
TEST_F(HardwareMftEncoderTest, StreamsThroughATransformThatAsksForSeveralInputsBeforeItsFirstOutput) {
  for (const std::size_t depth : {2u, 4u}) {
    SCOPED_TRACE(depth);
    winsim::SetHardwareEncoderInputDepth(depth);
    Create();
    // Asked for before frame 0, so only frame 0 may carry the long-term mark, even though its
    // output comes later.
    encoder_->refresh_long_term_reference();
    // Every frame, in order, each with its own time, and the held ones drained in order by the flush.
    const auto frames = StreamRange(0, 10);
    EXPECT_EQ(Indexes(frames), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    for (std::size_t n = 0; n < frames.size(); ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(frames[n].pts_us, pts_us_from_100ns(Frame(n).timestamp_100ns));
      EXPECT_EQ(frames[n].wall_clock_us, 1'000'000 + n);
      EXPECT_EQ(frames[n].keyframe, n == 0);
      EXPECT_EQ(frames[n].long_term_reference, n == 0) << "the mark belongs to the frame it was set for";
    }
    EXPECT_EQ(Probe(frames, "h264"), "h264,128,96,yuv420p,10");
    // Drained and asked for input again, it goes on after the flush.
    const auto again = StreamRange(10, 12);
    EXPECT_EQ(Indexes(again), (std::vector<std::uint64_t>{10, 11}));
    encoder_.reset();
    texture_.Reset();
  }
}

// For each step that fails after activation, and for the encoder's own transform, the transform is
// shut down before its last reference goes.
TEST_F(HardwareMftEncoderTest, ShutsEveryTransformItActivatedDownBeforeLettingGoOfIt) {
  // Candidates abandoned at a set-up step after activation.
  const char* const operations[] = {
      "IMFTransform::GetAttributes", "IMFTransform::ProcessMessage", "ICodecAPI::SetValue",
      "IMFTransform::SetInputType",  "MFCreateDXGISurfaceBuffer",    "IMFTransform::GetOutputStreamInfo",
  };
  for (const char* operation : operations) {
    SCOPED_TRACE(operation);
    winsim::FailCall(operation, static_cast<std::uint32_t>(E_ACCESSDENIED));
    ASSERT_FALSE(HardwareMftEncoder::create(Config(), device_.Get()));
    winsim::ClearCallScripts();
    // No transform stays alive after the failed create, and none was released without a shutdown
    // first.
    EXPECT_EQ(winsim::CountLiveMFObjects().transforms, 0);
    EXPECT_EQ(winsim::CountLiveMFObjects().transforms_released_without_shutdown, 0);
  }
  // The encoder's own transform, when the encoder goes.
  Create();
  EncodeRange(0, 2);
  // Recording starts just before the reset, so only the encoder's own teardown calls are counted.
  winsim::StartRecordingCalls();
  encoder_.reset();
  // Exactly one shutdown for the one transform the encoder held.
  EXPECT_EQ(winsim::RecordedCalls("IMFShutdown::Shutdown").size(), 1u);
  EXPECT_EQ(winsim::CountLiveMFObjects().transforms, 0);
  EXPECT_EQ(winsim::CountLiveMFObjects().transforms_released_without_shutdown, 0);
}

}  // namespace
}  // namespace quorv::encode

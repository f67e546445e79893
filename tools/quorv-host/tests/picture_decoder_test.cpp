// The picture decoder, and the host's --png and --out, against streams independent encoders made: OpenH264
// for H.264, x265 and libaom through ffmpeg for H.265 and AV1 (8-bit SDR and 10-bit HDR).

#include "picture_decoder.h"

#include <gtest/gtest.h>
#include <wels/codec_api.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "av1_obus.h"
#include "host_run.h"
#include "program_runs.h"
#include "test_support/temp_file.h"

// The fake helper program, by its full path.
extern const char* const kFakeHelperPath;

namespace quorv::host {
namespace {

// One encoded frame: its sequence headers (the first frame only) and its slices.
struct EncodedUnit {
  std::vector<std::uint8_t> config;
  std::vector<std::uint8_t> data;
};

// A few frames of a flat grey picture with one bright square that moves right a column a frame.
std::vector<EncodedUnit> encode_frames(int width, int height, int count) {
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
  std::vector<EncodedUnit> units;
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
    EncodedUnit unit;
    for (int layer = 0; layer < info.iLayerNum; ++layer) {
      const SLayerBSInfo& bits = info.sLayerInfo[layer];
      int size = 0;
      for (int nal = 0; nal < bits.iNalCount; ++nal) size += bits.pNalLengthInByte[nal];
      auto& part = bits.uiLayerType == NON_VIDEO_CODING_LAYER ? unit.config : unit.data;
      part.insert(part.end(), bits.pBsBuf, bits.pBsBuf + size);
    }
    if (!unit.data.empty()) units.push_back(std::move(unit));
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
  auto decoder = PictureDecoder::create(wgc_ipc::Codec::H264);
  ASSERT_TRUE(decoder) << decoder.error().chain();
  EXPECT_FALSE(decoder->last_picture());
  for (const auto& unit : units) {
    std::vector<std::uint8_t> bytes = unit.config;
    bytes.insert(bytes.end(), unit.data.begin(), unit.data.end());
    ASSERT_TRUE(decoder->decode(bytes));
  }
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
  auto decoder = PictureDecoder::create(wgc_ipc::Codec::H264);
  ASSERT_TRUE(decoder) << decoder.error().chain();
  const std::vector<std::uint8_t> garbage = {0, 0, 0, 1, 0x65, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(decoder->decode(garbage));
  EXPECT_FALSE(decoder->last_picture());
}

void put_length_and_bytes(std::ofstream& file, const std::vector<std::uint8_t>& bytes) {
  const auto size = static_cast<std::uint32_t>(bytes.size());
  const char length[4] = {static_cast<char>(size), static_cast<char>(size >> 8),
                          static_cast<char>(size >> 16), static_cast<char>(size >> 24)};
  file.write(length, 4);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The whole way: a helper streams real H.264, the host decodes it as it arrives and saves the last picture.
TEST(PictureDecoder, TheHostSavesTheLastPictureOfAStreamItReceived) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "quorv_host_png";
  std::filesystem::create_directories(folder);
  const auto units = encode_frames(176, 144, 4);
  ASSERT_EQ(units.size(), 4u);
  ASSERT_FALSE(units[0].config.empty()) << "the first frame carries the sequence headers";
  {
    std::ofstream file(folder / "frames.bin", std::ios::binary);
    for (const auto& unit : units) {
      put_length_and_bytes(file, unit.config);
      put_length_and_bytes(file, unit.data);
    }
  }
  HostOptions options;
  options.helper_path = kFakeHelperPath;
  options.duration_ms = 3600000;
  options.stop_after_frames = units.size();
  options.png_path = (folder / "last.png").string();
  options.helper_options = {"--codec",
                            "h264",
                            "--fake-frames-file",
                            (folder / "frames.bin").string(),
                            "--fake-control-log",
                            (folder / "controls.log").string()};
  auto report = run_host(options);
  ASSERT_TRUE(report) << report.error().chain();
  EXPECT_EQ(report->output_error, std::nullopt);
  EXPECT_EQ(report->stream.frames, units.size());

  std::ifstream file(folder / "last.png", std::ios::binary);
  const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(file), {}};
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  EXPECT_EQ(read_u32_big_endian(png, 16), 176u);
  EXPECT_EQ(read_u32_big_endian(png, 20), 144u);
  std::filesystem::remove_all(folder);
}

// A picture of kSide x kSide/2 grey with a white square, encoded by ffmpeg, and where the square is.
constexpr int kSide = 128;
constexpr int kFrames = 6;
const std::string kPattern = "color=c=gray:s=128x64:r=30,drawbox=x=16:y=16:w=32:h=32:color=white:t=fill";

struct CodecCase {
  wgc_ipc::Codec codec;
  bool hdr;
  std::vector<std::string> encoder;  // ffmpeg's output options
  std::string extension;
};

std::vector<CodecCase> codec_cases() {
  const std::vector<std::string> hdr_signal = {"-color_primaries", "bt2020",      "-color_trc",
                                               "smpte2084",        "-colorspace", "bt2020nc"};
  auto with = [](std::vector<std::string> options, const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
  };
  const std::vector<std::string> x265 = {"-c:v", "libx265", "-x265-params", "log-level=none:bframes=0",
                                         "-f",   "hevc"};
  const std::vector<std::string> aom = {"-c:v",      "libaom-av1", "-usage", "realtime",
                                        "-cpu-used", "8",          "-f",     "obu"};
  return {
      {wgc_ipc::Codec::H265, false, with(x265, {"-pix_fmt", "yuv420p"}), ".h265"},
      {wgc_ipc::Codec::H265, true, with(with(x265, {"-pix_fmt", "yuv420p10le"}), hdr_signal), ".h265"},
      {wgc_ipc::Codec::AV1, false, with(aom, {"-pix_fmt", "yuv420p"}), ".obu"},
      {wgc_ipc::Codec::AV1, true, with(with(aom, {"-pix_fmt", "yuv420p10le"}), hdr_signal), ".obu"},
  };
}

std::string name_of(const CodecCase& c) {
  return std::string(wgc_ipc::codec_display_name(c.codec)) + (c.hdr ? " HDR" : " SDR");
}

std::vector<std::uint8_t> bytes_of(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Each NAL unit of an Annex B stream with its start code.
std::vector<std::vector<std::uint8_t>> hevc_nal_units(const std::vector<std::uint8_t>& stream) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i + 3 < stream.size(); ++i) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
      starts.push_back(i > 0 && stream[i - 1] == 0 ? i - 1 : i);
      i += 2;
    }
  }
  std::vector<std::vector<std::uint8_t>> nals;
  for (std::size_t n = 0; n < starts.size(); ++n) {
    const std::size_t end = n + 1 < starts.size() ? starts[n + 1] : stream.size();
    nals.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(starts[n]),
                      stream.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return nals;
}

// HEVC Annex B cut into access units: a new one starts at a parameter set, delimiter or prefix SEI, or at
// the first slice of a picture, that follows a slice.
std::vector<std::vector<std::uint8_t>> hevc_access_units(const std::vector<std::uint8_t>& stream) {
  std::vector<std::vector<std::uint8_t>> units;
  bool after_slice = false;
  for (const auto& nal : hevc_nal_units(stream)) {
    const std::size_t header = nal[2] == 1 ? 3 : 4;
    if (nal.size() < header + 3) continue;
    const int type = (nal[header] >> 1) & 0x3F;
    const bool slice = type < 32;
    const bool first_slice = slice && (nal[header + 2] & 0x80) != 0;
    const bool opens = (type >= 32 && type <= 35) || type == 39 || first_slice;
    if (units.empty() || (after_slice && opens)) units.emplace_back();
    units.back().insert(units.back().end(), nal.begin(), nal.end());
    after_slice = slice;
  }
  return units;
}

// An AV1 .obu file cut at its temporal delimiters.
std::vector<std::vector<std::uint8_t>> av1_temporal_units(const std::vector<std::uint8_t>& stream) {
  std::vector<std::vector<std::uint8_t>> units;
  const auto obus = read_av1_obus(stream);
  EXPECT_TRUE(obus) << obus.error().chain();
  if (!obus) return units;
  for (const auto& obu : *obus) {
    if (obu.type == kObuTemporalDelimiter || units.empty()) units.emplace_back();
    const auto first = stream.begin() + static_cast<std::ptrdiff_t>(obu.offset);
    units.back().insert(
        units.back().end(), first,
        stream.begin() + static_cast<std::ptrdiff_t>(obu.payload_offset + obu.payload_length));
  }
  return units;
}

std::vector<std::vector<std::uint8_t>> encode_with_ffmpeg(const std::string& ffmpeg, const CodecCase& c,
                                                          const std::filesystem::path& file) {
  std::vector<std::string> arguments = {
      "-v", "error", "-y", "-f", "lavfi", "-i", kPattern, "-frames:v", std::to_string(kFrames)};
  arguments.insert(arguments.end(), c.encoder.begin(), c.encoder.end());
  arguments.push_back(file.string());
  const Outcome encoded = run_to_end(ffmpeg, arguments);
  EXPECT_EQ(encoded.status, 0u) << encoded.err;
  const auto stream = bytes_of(file);
  return c.codec == wgc_ipc::Codec::AV1 ? av1_temporal_units(stream) : hevc_access_units(stream);
}

// The square's luma is white and the rest grey, whatever the bit depth was.
void expect_the_pattern(const I420Picture& picture, const std::string& name) {
  ASSERT_EQ(picture.width, static_cast<std::uint32_t>(kSide)) << name;
  ASSERT_EQ(picture.height, static_cast<std::uint32_t>(kSide / 2)) << name;
  EXPECT_GT(picture.y[32 * kSide + 32], 200) << name;
  EXPECT_NEAR(picture.y[50 * kSide + 100], 126, 8) << name;
}

TEST(PictureDecoder, DecodesH265AndAV1InBothBitDepths) {
  const auto ffmpeg = find_ffmpeg();
  if (!ffmpeg) GTEST_SKIP() << "needs ffmpeg as the independent encoder";
  for (const auto& c : codec_cases()) {
    const testing_support::TempFile file("stream" + c.extension);
    const auto units = encode_with_ffmpeg(*ffmpeg, c, file.path());
    ASSERT_EQ(units.size(), static_cast<std::size_t>(kFrames)) << name_of(c);
    auto decoder = PictureDecoder::create(c.codec);
    ASSERT_TRUE(decoder) << decoder.error().chain();
    for (const auto& unit : units) ASSERT_TRUE(decoder->decode(unit)) << name_of(c);
    ASSERT_TRUE(decoder->finish()) << name_of(c);
    EXPECT_EQ(decoder->pictures_decoded(), static_cast<std::uint64_t>(kFrames)) << name_of(c);
    ASSERT_TRUE(decoder->last_picture()) << name_of(c);
    expect_the_pattern(*decoder->last_picture(), name_of(c));
    EXPECT_EQ(decoder->last_picture()->matrix, c.hdr ? YuvMatrix::Bt2020 : YuvMatrix::Bt709) << name_of(c);
  }
}

// The whole way for the other codecs: the host names its stream file by codec, writes a file ffmpeg
// decodes to every frame, and saves the last picture. The AV1 frames arrive as a helper sends them: the
// sequence header apart, as codec config, and no temporal delimiters.
TEST(PictureDecoder, TheHostWritesAndDecodesH265AndAV1Streams) {
  const auto ffmpeg = find_ffmpeg();
  if (!ffmpeg) GTEST_SKIP() << "needs ffmpeg as the independent encoder and decoder";
  const auto folder = std::filesystem::path(::testing::TempDir()) / "quorv_host_codecs";
  for (const auto& c : codec_cases()) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto units = encode_with_ffmpeg(*ffmpeg, c, folder / ("source" + c.extension));
    ASSERT_EQ(units.size(), static_cast<std::size_t>(kFrames)) << name_of(c);
    {
      std::ofstream file(folder / "frames.bin", std::ios::binary);
      for (std::size_t n = 0; n < units.size(); ++n) {
        std::vector<std::uint8_t> config;
        std::vector<std::uint8_t> data;
        if (c.codec == wgc_ipc::Codec::AV1) {
          const auto obus = read_av1_obus(units[n]);
          ASSERT_TRUE(obus);
          for (const auto& obu : *obus) {
            if (obu.type == kObuTemporalDelimiter) continue;
            auto& part = n == 0 && obu.type == kObuSequenceHeader ? config : data;
            part.insert(
                part.end(), units[n].begin() + static_cast<std::ptrdiff_t>(obu.offset),
                units[n].begin() + static_cast<std::ptrdiff_t>(obu.payload_offset + obu.payload_length));
          }
        } else {
          // The first access unit's parameter sets are its codec config, as the helper sends them.
          for (const auto& nal : hevc_nal_units(units[n])) {
            const int type = (nal[nal[2] == 1 ? 3 : 4] >> 1) & 0x3F;
            auto& part = n == 0 && type >= 32 && type <= 34 ? config : data;
            part.insert(part.end(), nal.begin(), nal.end());
          }
        }
        put_length_and_bytes(file, config);
        put_length_and_bytes(file, data);
      }
    }
    HostOptions options;
    options.helper_path = kFakeHelperPath;
    options.duration_ms = 3600000;
    options.stop_after_frames = units.size();
    options.stream_path = (folder / "stream").string();
    options.png_path = (folder / "last.png").string();
    options.helper_options = {"--codec",
                              c.codec == wgc_ipc::Codec::AV1 ? "av1" : "hevc",
                              "--hdr",
                              c.hdr ? "true" : "false",
                              "--fake-frames-file",
                              (folder / "frames.bin").string(),
                              "--fake-control-log",
                              (folder / "controls.log").string()};
    auto report = run_host(options);
    ASSERT_TRUE(report) << report.error().chain();
    EXPECT_EQ(report->output_error, std::nullopt) << name_of(c);
    EXPECT_EQ(report->stream.frames, units.size()) << name_of(c);
    EXPECT_EQ(report->format, (StreamFormat{c.codec, c.hdr})) << name_of(c);
    const std::string written = (folder / ("stream" + c.extension)).string();
    EXPECT_EQ(report->stream_file, written) << name_of(c);

    const Outcome decoded = run_to_end(*ffmpeg, {"-v", "error", "-i", written, "-f", "rawvideo", "-pix_fmt",
                                                 "gray", (folder / "luma.raw").string()});
    EXPECT_EQ(decoded.status, 0u) << name_of(c) << ": " << decoded.err;
    EXPECT_EQ(bytes_of(folder / "luma.raw").size(), static_cast<std::size_t>(kFrames * kSide * kSide / 2))
        << name_of(c);
    const auto png = bytes_of(folder / "last.png");
    ASSERT_GT(png.size(), 33u) << name_of(c);
    EXPECT_EQ(read_u32_big_endian(png, 16), static_cast<std::uint32_t>(kSide)) << name_of(c);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quorv::host

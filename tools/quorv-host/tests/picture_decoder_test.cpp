// The picture decoder, and the host's --png, against a stream OpenH264's own encoder made; only builds with
// OpenH264 have them.

#include "picture_decoder.h"

#include <gtest/gtest.h>
#include <wels/codec_api.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host_run.h"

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
  auto decoder = PictureDecoder::create();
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
  auto decoder = PictureDecoder::create();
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

std::uint32_t read_u32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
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
  options.helper_options = {"--fake-frames-file", (folder / "frames.bin").string(), "--fake-control-log",
                            (folder / "controls.log").string()};
  auto report = run_host(options);
  ASSERT_TRUE(report) << report.error().chain();
  EXPECT_EQ(report->output_error, std::nullopt);
  EXPECT_EQ(report->stream.frames, units.size());

  std::ifstream file(folder / "last.png", std::ios::binary);
  const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(file), {}};
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  EXPECT_EQ(read_u32(png, 16), 176u);
  EXPECT_EQ(read_u32(png, 20), 144u);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quorv::host

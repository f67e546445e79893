// The whole path with real processes: the reference host starts the helper on a 640x360 stand-in desktop
// with the software H.264 backend, steers it with control messages while it streams, and stops it by
// closing the control pipe. One run of a few seconds feeds every check, so the checks read its report,
// its Annex B file and the frames' records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "contract/encoder_capabilities.h"
#include "host_options.h"
#include "host_run.h"
#include "picture_decoder.h"
#include "program_runs.h"
#include "test_support/temp_file.h"

// The helper program under test, by its full path.
extern const char* const kHelperPath;

namespace quorv::host {
namespace {

using testing_support::TempFile;

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 360;
// Frames after which each control goes out. They are far enough apart that what one control changes is
// measured before the next one arrives.
constexpr std::uint64_t kKeyframeAt = 15;
constexpr std::uint64_t kBitrateAt = 45;
constexpr std::uint64_t kIntervalAt = 90;
// Frames between a control leaving the host and the first frame it can affect: the helper's frame queue,
// the capture channel and the encoder's own input. Measurements skip them.
constexpr std::uint64_t kSettleFrames = 12;
// The run ends by frame count, not time, so that a slow machine only stretches it.
constexpr std::uint64_t kFrames = kIntervalAt + 3 * kSettleFrames;

constexpr const char* kWorld = R"({
  "adapters": [{
    "description": "Stand-in display adapter", "vendor_id": 5140, "device_id": 140,
    "luid_low": 53921, "luid_high": 0,
    "outputs": [{"device_name": "\\\\.\\DISPLAY1", "desktop": [0, 0, 640, 360], "refresh_hz": 60,
                 "hdr_supported": false, "hdr_enabled": false, "primary": true}]
  }],
  "windows": [{"title": "Program Manager", "rect": [0, 0, 640, 360], "visible": true}],
  "console_session": 1
})";

std::vector<std::uint8_t> bytes_of(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Splits an Annex B byte stream into access units: a unit starts at an access unit delimiter, a sequence
// parameter set, or a slice that begins a picture (first_mb_in_slice 0, whose Exp-Golomb code is a single
// 1 bit), unless parameter sets already opened it.
std::vector<std::vector<std::uint8_t>> access_units(const std::vector<std::uint8_t>& stream) {
  std::vector<std::size_t> starts;  // offsets of start codes
  for (std::size_t i = 0; i + 3 <= stream.size(); ++i) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
      starts.push_back(i > 0 && stream[i - 1] == 0 ? i - 1 : i);
      i += 2;
    }
  }
  std::vector<std::vector<std::uint8_t>> units;
  bool unit_has_slice = true;
  for (std::size_t n = 0; n < starts.size(); ++n) {
    const std::size_t begin = starts[n];
    const std::size_t end = n + 1 < starts.size() ? starts[n + 1] : stream.size();
    std::size_t header = begin;
    while (stream[header] == 0) ++header;
    ++header;  // past the 1 of the start code
    if (header >= end) continue;
    const int type = stream[header] & 0x1F;
    const bool slice = type == 1 || type == 5;
    const bool first_slice = slice && header + 1 < end && (stream[header + 1] & 0x80) != 0;
    const bool opens = type == 9 || (type == 7 && unit_has_slice) || (first_slice && unit_has_slice);
    if (opens || units.empty()) {
      units.emplace_back();
      unit_has_slice = false;
    }
    units.back().insert(units.back().end(), stream.begin() + static_cast<std::ptrdiff_t>(begin),
                        stream.begin() + static_cast<std::ptrdiff_t>(end));
    unit_has_slice = unit_has_slice || slice;
  }
  return units;
}

std::uint64_t median(std::vector<std::uint64_t> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Every frame's index, size and keyframe mark, for a failure message about the stream's rate.
std::string frame_sizes(const std::vector<FrameRecord>& records) {
  std::string text = "frames (index:bytes, K for a keyframe):";
  for (const FrameRecord& record : records)
    text +=
        " " + std::to_string(record.index) + ":" + std::to_string(record.size) + (record.keyframe ? "K" : "");
  return text;
}

// ctest runs every test case in a process of its own, so the helper runs once, in the one test below, and
// each property is checked by a function of its own on the shared outcome.
struct StreamRun {
  HostReport report;
  std::filesystem::path annex_b;

  const std::vector<FrameRecord>& records() const { return report.stream.records; }
  // The frame count at which the host sent the control of this schedule position.
  std::uint64_t sent_at(std::size_t position) const { return report.controls_sent.at(position).at_frame; }
};

void expect_clean_exit_and_every_frame_in_order(const StreamRun& run) {
  EXPECT_EQ(run.report.helper_exit_status, 0u);
  EXPECT_EQ(run.report.read_error, std::nullopt);
  EXPECT_EQ(run.report.control_error, std::nullopt);
  EXPECT_EQ(run.report.output_error, std::nullopt);
  EXPECT_TRUE(run.report.stream.gaps.empty());
  for (std::size_t i = 0; i < run.records().size(); ++i) {
    ASSERT_EQ(run.records()[i].index, i) << "frame indexes count up from 0 without a hole";
    EXPECT_NE(run.records()[i].wall_clock_us, 0u) << "frame " << i;
    EXPECT_GT(run.records()[i].size, 0u) << "frame " << i;
  }
}

// One output lost inside the helper: the host sees that index missing and a keyframe right after it, and the
// helper still ends cleanly when the control pipe closes.
void expect_clean_exit_and_a_keyframe_after_the_one_lost_frame(const StreamRun& run, std::uint64_t lost) {
  EXPECT_EQ(run.report.helper_exit_status, 0u);
  EXPECT_EQ(run.report.read_error, std::nullopt);
  EXPECT_EQ(run.report.control_error, std::nullopt);
  EXPECT_EQ(run.report.output_error, std::nullopt);
  EXPECT_EQ(run.report.stream.gaps, (std::vector<IndexGap>{{lost, lost}}));
  const auto after = std::find_if(run.records().begin(), run.records().end(),
                                  [lost](const FrameRecord& r) { return r.index > lost; });
  ASSERT_NE(after, run.records().end()) << "nothing came after the lost frame";
  EXPECT_EQ(after->index, lost + 1);
  EXPECT_TRUE(after->keyframe);
}

void expect_opening_keyframe_with_headers_and_software_capabilities(const StreamRun& run) {
  EXPECT_TRUE(run.records().front().keyframe);
  EXPECT_TRUE(run.records().front().codec_config);
  EXPECT_EQ(std::count_if(run.records().begin(), run.records().end(),
                          [](const FrameRecord& r) { return r.codec_config; }),
            1)
      << "the sequence headers travel once per encoder";
  const encode::EncoderCapabilities software{.keyframe_requests = true, .rate_control_changes = true};
  EXPECT_EQ(run.report.stream.last_capabilities,
            encode::packet_capability_word(encode::pack_capabilities(software)));
}

void expect_annex_b_file_decodes_to_every_frame(const StreamRun& run) {
  auto decoder = PictureDecoder::create(wgc_ipc::Codec::H264);
  ASSERT_TRUE(decoder) << decoder.error().chain();
  const auto units = access_units(bytes_of(run.annex_b));
  ASSERT_EQ(units.size(), run.records().size());
  for (const auto& unit : units) {
    auto decoded = decoder->decode(unit);
    ASSERT_TRUE(decoded) << decoded.error().chain();
  }
  ASSERT_TRUE(decoder->finish());
  EXPECT_EQ(decoder->pictures_decoded(), run.records().size());
  ASSERT_TRUE(decoder->last_picture());
  EXPECT_EQ(decoder->last_picture()->width, kWidth);
  EXPECT_EQ(decoder->last_picture()->height, kHeight);
}

void expect_requested_keyframe_soon_after_request(const StreamRun& run) {
  const std::uint64_t requested = run.sent_at(0);
  std::vector<std::uint64_t> keyframes;
  for (const auto& record : run.records())
    if (record.keyframe) keyframes.push_back(record.index);
  ASSERT_EQ(keyframes.size(), 2u) << "the software encoder makes no keyframe of its own after the first";
  EXPECT_GE(keyframes[1], requested);
  EXPECT_LE(keyframes[1], requested + kSettleFrames);
}

void expect_lower_bit_rate_shrinks_the_stream(const StreamRun& run) {
  const std::uint64_t lowered = run.sent_at(1);
  // The inter frames of thirty on each side, away from the change itself.
  const auto bytes_between = [&run](std::uint64_t first, std::uint64_t last) {
    std::uint64_t total = 0;
    for (std::uint64_t i = first; i < last; ++i)
      if (!run.records()[i].keyframe) total += run.records()[i].size;
    return total;
  };
  const std::uint64_t before = bytes_between(lowered - 30, lowered);
  const std::uint64_t after = bytes_between(lowered + kSettleFrames, lowered + kSettleFrames + 30);
  EXPECT_LT(after * 2, before) << "before " << before << " bytes, after " << after << " bytes";
}

void expect_frame_interval_two_halves_the_rate(const StreamRun& run) {
  const std::uint64_t thinned = run.sent_at(2);
  std::vector<std::uint64_t> before;
  std::vector<std::uint64_t> after;
  for (std::uint64_t i = thinned - 20; i < thinned; ++i)
    before.push_back(run.records()[i].pts_us - run.records()[i - 1].pts_us);
  for (std::uint64_t i = thinned + kSettleFrames; i < run.records().size(); ++i)
    after.push_back(run.records()[i].pts_us - run.records()[i - 1].pts_us);
  ASSERT_GE(after.size(), 5u);
  // Presentation times come from the capture clock, so the spacing of encoded frames shows the thinning
  // whatever the load on this machine did to the host's reading.
  const double ratio = static_cast<double>(median(after)) / static_cast<double>(median(before));
  EXPECT_GT(ratio, 1.6) << "median spacing before " << median(before) << " us, after " << median(after);
  EXPECT_LT(ratio, 2.4) << "median spacing before " << median(before) << " us, after " << median(after);
}

TEST(HelperStream, StreamsDecodableH264ThatFollowsTheHostsControls) {
  const TempFile world("world.json");
  std::ofstream(world.path()) << kWorld;
  const TempFile annex_b("stream.h264");
  // clang-format off
  auto options = parse_host_options({
      "--helper", kHelperPath, "--frames", std::to_string(kFrames), "--duration-ms", "60000",
      "--env", "QUORV_WINDOWS_ENCODER=software", "--env", "WINSIM_WORLD=" + world.path().string(),
      "--out", annex_b.path().string(),
      "--control-at", std::to_string(kKeyframeAt) + ":keyframe",
      "--control-at", std::to_string(kBitrateAt) + ":bitrate:150000",
      "--control-at", std::to_string(kIntervalAt) + ":interval:2",
      "--", "--codec", "h264", "--width", std::to_string(kWidth), "--height", std::to_string(kHeight),
      "--fps", "30", "--bitrate-kbps", "3000"});
  // clang-format on
  ASSERT_TRUE(options) << options.error().chain();
  auto report = run_host(*options);
  ASSERT_TRUE(report) << report.error().chain();
  const StreamRun run{std::move(*report), annex_b.path()};
  ASSERT_EQ(run.report.controls_sent.size(), 3u);
  ASSERT_GE(run.records().size(), kFrames);
  expect_clean_exit_and_every_frame_in_order(run);
  expect_opening_keyframe_with_headers_and_software_capabilities(run);
  expect_annex_b_file_decodes_to_every_frame(run);
  expect_requested_keyframe_soon_after_request(run);
  expect_lower_bit_rate_shrinks_the_stream(run);
  expect_frame_interval_two_halves_the_rate(run);
}

// A 1280x720 monitor that can switch to HDR, on the stand-in adapter, which has every hardware encoder.
constexpr const char* kHdrCapableWorld = R"({
  "adapters": [{
    "description": "Stand-in display adapter", "vendor_id": 5140, "device_id": 140,
    "luid_low": 53921, "luid_high": 0,
    "outputs": [{"device_name": "\\\\.\\DISPLAY1", "desktop": [0, 0, 1280, 720], "refresh_hz": 60,
                 "hdr_supported": true, "hdr_enabled": false, "primary": true}]
  }],
  "windows": [{"title": "Program Manager", "rect": [0, 0, 1280, 720], "visible": true}],
  "console_session": 1
})";

// What ffprobe reads in a stream file: "codec,width,height,pixel format,frames".
std::string probe(const std::filesystem::path& file) {
  const auto ffmpeg = find_ffmpeg();
  if (!ffmpeg) return "no ffmpeg";
  const auto ffprobe = std::filesystem::path(*ffmpeg).parent_path() / "ffprobe";
  const Outcome probed =
      run_to_end(ffprobe.string(),
                 {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                  "stream=codec_name,width,height,pix_fmt,nb_read_frames", "-of", "csv=p=0", file.string()});
  std::string text = probed.out;
  while (!text.empty() && (text.back() == '\n' || text.back() == ',')) text.pop_back();
  return text;
}

struct HardwareCase {
  const char* name;
  const char* codec;
  bool hdr;
  StreamFormat format;
  const char* extension;
  const char* probed;  // without the frame count
  // n > 0: the world fails the n-th ProcessOutput of the transform, which costs frame n - 1.
  unsigned failing_process_output = 0;
};

class HardwareStream : public ::testing::TestWithParam<HardwareCase> {};

// Without a backend variable the helper picks the stand-in adapter's hardware encoder transform, fed by the
// GPU converters: NV12 for SDR, P010 from the FP16 capture for HDR. A keyframe request and a lower rate
// midway show in the stream, and an independent decoder reads every frame the host received.
TEST_P(HardwareStream, AutomaticChoiceStreamsThroughTheHardwareTransform) {
  constexpr std::uint64_t kChangeAt = 12;
  constexpr std::uint64_t kStreamFrames = 30;
  const HardwareCase& c = GetParam();
  if (!find_ffmpeg()) GTEST_SKIP() << "needs ffprobe as the independent decoder";
  const TempFile world("world.json");
  std::string world_text = kHdrCapableWorld;
  if (c.failing_process_output != 0) {
    const std::string session = "\"console_session\": 1";
    world_text.replace(
        world_text.find(session), session.size(),
        session +
            R"(, "failing_calls": [{"call": "IMFTransform::ProcessOutput", "error": 2147500037, "nth": )" +
            std::to_string(c.failing_process_output) + "}]");
  }
  std::ofstream(world.path()) << world_text;
  const TempFile stream("stream");
  const std::filesystem::path written = stream.path().string() + c.extension;
  // clang-format off
  auto options = parse_host_options({
      "--helper", kHelperPath, "--frames", std::to_string(kStreamFrames), "--duration-ms", "120000",
      "--env", "WINSIM_WORLD=" + world.path().string(), "--out", stream.path().string(),
      "--control-at", std::to_string(kChangeAt) + ":keyframe",
      "--control-at", std::to_string(kChangeAt) + ":bitrate:200000",
      "--", "--codec", c.codec, "--hdr", c.hdr ? "true" : "false", "--width", "1280", "--height", "720",
      "--fps", "30", "--bitrate-kbps", "6000"});
  // clang-format on
  ASSERT_TRUE(options) << options.error().chain();
  auto report = run_host(*options);
  ASSERT_TRUE(report) << report.error().chain();
  const StreamRun run{std::move(*report), written};
  EXPECT_EQ(run.report.format, c.format);
  EXPECT_EQ(run.report.stream_file, written.string());
  if (c.failing_process_output == 0) {
    expect_clean_exit_and_every_frame_in_order(run);
  } else {
    expect_clean_exit_and_a_keyframe_after_the_one_lost_frame(run, c.failing_process_output - 1);
  }
  ASSERT_GE(run.records().size(), kStreamFrames);
  EXPECT_TRUE(encode::unpack_packet_capabilities(run.report.stream.last_capabilities).hardware_encoder);
  EXPECT_EQ(probe(written), std::string(c.probed) + "," + std::to_string(run.records().size()));
  std::filesystem::remove(written);

  // The requested keyframe comes within a few frames of the request.
  const std::uint64_t asked = run.sent_at(0);
  const auto keyframe = std::find_if(run.records().begin() + static_cast<std::ptrdiff_t>(asked),
                                     run.records().end(), [](const FrameRecord& r) { return r.keyframe; });
  ASSERT_NE(keyframe, run.records().end()) << "no keyframe after the request at frame " << asked;
  EXPECT_LE(keyframe->index, asked + 3);
  // Frames well after the rate change are smaller than the frames before it.
  std::vector<std::uint64_t> before;
  std::vector<std::uint64_t> after;
  for (std::uint64_t i = 1; i < asked; ++i) before.push_back(run.records()[i].size);
  for (std::uint64_t i = keyframe->index + 6; i < run.records().size(); ++i)
    after.push_back(run.records()[i].size);
  ASSERT_GE(after.size(), 5u);
  EXPECT_LT(median(after), median(before)) << "control sent at frame " << asked << ", keyframe at "
                                           << keyframe->index << "; " << frame_sizes(run.records());
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, HardwareStream,
    ::testing::Values(
        HardwareCase{"H264", "h264", false, {wgc_ipc::Codec::H264, false}, ".h264", "h264,1280,720,yuv420p"},
        HardwareCase{"H264AfterAFailedProcessOutput",
                     "h264",
                     false,
                     {wgc_ipc::Codec::H264, false},
                     ".h264",
                     "h264,1280,720,yuv420p",
                     5},
        HardwareCase{"HEVC", "hevc", false, {wgc_ipc::Codec::H265, false}, ".h265", "hevc,1280,720,yuv420p"},
        HardwareCase{
            "HEVCMain10", "hevc", true, {wgc_ipc::Codec::H265, true}, ".h265", "hevc,1280,720,yuv420p10le"},
        HardwareCase{"AV1", "av1", false, {wgc_ipc::Codec::AV1, false}, ".obu", "av1,1280,720,yuv420p"},
        HardwareCase{
            "AV1TenBit", "av1", true, {wgc_ipc::Codec::AV1, true}, ".obu", "av1,1280,720,yuv420p10le"}),
    [](const ::testing::TestParamInfo<HardwareCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorv::host

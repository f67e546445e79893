// The camera's picture path with real processes and an independent encoder and decoder: ffmpeg encodes a
// short test pattern, the reference host streams the file over the camera's pipe, the frame server
// receives the camera library's samples, and every picture that arrives is compared with ffmpeg's own
// decoding of the file. Then the same with the live stream of a helper that the host starts.

#include <gtest/gtest.h>
#include <platform/owned_handle.h>
#include <platform/win32.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "camera_processes.h"
#include "i420_picture.h"
#include "png_writer.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_file.h"

extern const char* const kHelperPath;

namespace quorv::host {
namespace {

using testing_support::read_file;
using testing_support::TempFile;

constexpr std::uint32_t kWidth = 320;
constexpr std::uint32_t kHeight = 180;
constexpr std::uint32_t kRate = 30;
constexpr std::size_t kPictureBytes = kWidth * kHeight * 3 / 2;
const std::string kFormat = "320x180@30";

// A test pattern of `frames` pictures, every one different (it shows a running clock), as a baseline
// H.264 Annex B file without B-frames, and ffmpeg's NV12 decoding of that file.
struct Stream {
  TempFile h264{"stream.h264"};
  TempFile reference{"reference.nv12"};
  std::vector<std::string> pictures;
};

void make_stream(const std::string& ffmpeg, int frames, Stream& stream) {
  const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
  const Outcome encoded = run_to_end(ffmpeg, {"-v",
                                              "error",
                                              "-y",
                                              "-f",
                                              "lavfi",
                                              "-i",
                                              "testsrc2=size=" + size + ":rate=" + std::to_string(kRate),
                                              "-frames:v",
                                              std::to_string(frames),
                                              "-c:v",
                                              "libx264",
                                              "-profile:v",
                                              "baseline",
                                              "-bf",
                                              "0",
                                              "-pix_fmt",
                                              "yuv420p",
                                              "-f",
                                              "h264",
                                              stream.h264.string()});
  ASSERT_EQ(encoded.status, 0u) << encoded.err;
  const Outcome decoded =
      run_to_end(ffmpeg, {"-v", "error", "-y", "-f", "h264", "-i", stream.h264.string(), "-f", "rawvideo",
                          "-pix_fmt", "nv12", stream.reference.string()});
  ASSERT_EQ(decoded.status, 0u) << decoded.err;
  const std::string bytes = read_file(stream.reference.path());
  ASSERT_EQ(bytes.size(), kPictureBytes * static_cast<std::size_t>(frames));
  for (std::size_t at = 0; at < bytes.size(); at += kPictureBytes)
    stream.pictures.push_back(bytes.substr(at, kPictureBytes));
}

// The sample times the frame server printed, in order.
std::vector<std::int64_t> sample_times(const std::string& output) {
  std::vector<std::int64_t> times;
  std::istringstream lines(output);
  constexpr std::string_view kPrefix = "stream MEMediaSample S_OK time ";
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(kPrefix)) times.push_back(std::stoll(line.substr(kPrefix.size())));
  }
  return times;
}

// The host's pts for the frame at this place in the stream: frames are 1/rate apart.
std::int64_t pts_us(std::uint64_t frame) {
  return static_cast<std::int64_t>(frame * 1'000'000 / kRate);
}

// A picture of `--out` as the reference host's PNG writer saves it: planar chroma, BT.709 to RGB.
std::string png_of(const std::string& nv12) {
  constexpr std::size_t kLuma = kWidth * kHeight;
  I420Picture picture{kWidth, kHeight, {nv12.begin(), nv12.begin() + kLuma}, {}, {}};
  for (std::size_t at = kLuma; at + 1 < nv12.size(); at += 2) {
    picture.u.push_back(static_cast<std::uint8_t>(nv12[at]));
    picture.v.push_back(static_cast<std::uint8_t>(nv12[at + 1]));
  }
  const auto png = encode_png(kWidth, kHeight, i420_to_rgb(picture));
  return {png.begin(), png.end()};
}

struct Playback {
  const char* name;
  int file_frames;
  bool loop;
  int frames_asked;  // the frame server stops after this many samples
};

void PrintTo(const Playback& playback, std::ostream* os) {
  *os << playback.name;
}

class CameraStream : public ::testing::TestWithParam<Playback> {};

// Each picture that arrives is one of the file's, in the order sent: for the n-th frame sent, the
// file's picture n, or with --loop n modulo the file's length. Dropped pictures are allowed (the camera
// drops what comes while no sample is requested); most must arrive, and their sample times keep the
// spacing of the frames' pts.
TEST_P(CameraStream, PicturesArriveAsTheFileHoldsThemWithTheirPtsSpacing) {
  const Playback& playback = GetParam();
  const auto ffmpeg = find_ffmpeg();
  if (!ffmpeg) GTEST_SKIP() << "ffmpeg is not installed (.ci/install-deps installs it)";
  Stream stream;
  ASSERT_NO_FATAL_FAILURE(make_stream(*ffmpeg, playback.file_frames, stream));

  const auto object_namespace = own_object_namespace();
  std::vector<std::string> host_arguments = {"--formats",          kFormat,    "--h264",
                                             stream.h264.string(), "--events", "2"};
  if (playback.loop) host_arguments.push_back("--loop");
  CameraHostProcess host(host_arguments);
  ASSERT_TRUE(host.process);
  ASSERT_EQ(host.next_line(), "ready 320x180@30/1") << host.errors();

  const TempFile received("received.nv12");
  const TempFile last("last.png");
  // The duration only bounds a run that loses pictures; normally the frame count ends it.
  const Outcome served = run_frame_server({"--library", kCameraLibraryPath, "--format", kFormat, "--frames",
                                           std::to_string(playback.frames_asked), "--duration", "10", "--out",
                                           received.string(), "--png", last.string()});
  ASSERT_EQ(served.status, 0u) << served.err;
  EXPECT_EQ(host.next_line(), "demand 320x180@30/1");
  EXPECT_EQ(host.next_line(), "idle");

  const std::string bytes = read_file(received.path());
  ASSERT_EQ(bytes.size() % kPictureBytes, 0u) << "whole " << kWidth << "x" << kHeight << " pictures";
  const std::size_t count = bytes.size() / kPictureBytes;
  const auto times = sample_times(served.out);
  ASSERT_EQ(times.size(), count) << served.out;
  RecordProperty("pictures_received", std::to_string(count));
  EXPECT_GE(count * 10, static_cast<std::size_t>(playback.frames_asked) * 8) << "at least 80% arrive";
  EXPECT_LE(count, static_cast<std::size_t>(playback.frames_asked)) << "no more than asked for";

  std::vector<std::uint64_t> sent_as;  // the place in the stream of each picture received
  const std::uint64_t frames_sent_at_most =
      playback.loop ? static_cast<std::uint64_t>(playback.frames_asked) * 2 : stream.pictures.size();
  std::uint64_t next = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string picture = bytes.substr(i * kPictureBytes, kPictureBytes);
    while (next < frames_sent_at_most && stream.pictures[next % stream.pictures.size()] != picture) ++next;
    ASSERT_LT(next, frames_sent_at_most) << "picture " << i << " is none of the file's that could follow";
    sent_as.push_back(next++);
  }
  for (std::size_t i = 1; i < count; ++i) {
    // pts_us become 100 ns units exactly; one microsecond covers rounding on the way.
    const std::int64_t spacing = times[i] - times[0];
    const std::int64_t pts_spacing = 10 * (pts_us(sent_as[i]) - pts_us(sent_as[0]));
    EXPECT_LE(std::llabs(spacing - pts_spacing), 10) << "picture " << i;
  }
  if (playback.loop) {
    EXPECT_GE(sent_as.back(), stream.pictures.size()) << "the stream went on past the end of the file";
  }
  EXPECT_EQ(read_file(last.path()), png_of(bytes.substr((count - 1) * kPictureBytes)))
      << "the PNG shows the last picture with the host's colours";

  auto status = host.process->wait(kPatienceMs);
  ASSERT_TRUE(status && *status) << "the host did not exit";
  EXPECT_EQ(**status, 0u) << host.errors();
}

const Playback kPlaybacks[] = {
    {"TheFileOnce", 60, false, 60},
    {"LoopedPastItsEnd", 30, true, 50},
};
INSTANTIATE_TEST_SUITE_P(Files, CameraStream, ::testing::ValuesIn(kPlaybacks),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A stand-in desktop of the camera's size: the helper's software encoder does not scale.
constexpr const char* kWorld = R"({
  "adapters": [{
    "description": "Stand-in display adapter", "vendor_id": 5140, "device_id": 140,
    "luid_low": 53921, "luid_high": 0,
    "outputs": [{"device_name": "\\\\.\\DISPLAY1", "desktop": [0, 0, 320, 180], "refresh_hz": 60,
                 "hdr_supported": false, "hdr_enabled": false, "primary": true}]
  }],
  "windows": [{"title": "Program Manager", "rect": [0, 0, 320, 180], "visible": true}],
  "console_session": 1
})";

// The live path: the host starts the helper at the demanded format and forwards its frames. The pictures
// are the stand-in desktop's, so they are checked for size, number and order of their times.
TEST(CameraStreamFromHelper, PicturesOfTheLiveDesktopArriveInOrder) {
  const auto object_namespace = own_object_namespace();
  const TempFile world("world.json");
  std::ofstream(world.path()) << kWorld;
  const testing_support::ScopedEnv encoder("QUORV_WINDOWS_ENCODER", "software");
  const testing_support::ScopedEnv machine("WINSIM_WORLD", world.string());
  CameraHostProcess host({"--formats", kFormat, "--from-helper", kHelperPath, "--events", "2"});
  ASSERT_TRUE(host.process);
  ASSERT_EQ(host.next_line(), "ready 320x180@30/1") << host.errors();

  constexpr int kAsked = 20;
  const TempFile received("received.nv12");
  const Outcome served =
      run_frame_server({"--library", kCameraLibraryPath, "--format", kFormat, "--frames",
                        std::to_string(kAsked), "--duration", "10", "--out", received.string()});
  ASSERT_EQ(served.status, 0u) << served.err;
  EXPECT_EQ(host.next_line(), "demand 320x180@30/1");
  EXPECT_EQ(host.next_line(), "idle")
      << "the helper logs to the host's standard error, not between its lines";

  const std::size_t bytes = read_file(received.path()).size();
  EXPECT_EQ(bytes % kPictureBytes, 0u);
  const auto times = sample_times(served.out);
  EXPECT_EQ(times.size(), bytes / kPictureBytes);
  EXPECT_GE(times.size() * 10, static_cast<std::size_t>(kAsked) * 8) << "at least 80% arrive";
  EXPECT_LE(times.size(), static_cast<std::size_t>(kAsked)) << "no more than asked for";
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << i;

  auto status = host.process->wait(kPatienceMs);
  ASSERT_TRUE(status && *status) << "the host did not exit";
  EXPECT_EQ(**status, 0u) << host.errors();
}

}  // namespace
}  // namespace quorv::host

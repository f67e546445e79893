// The stream's worker against a host that serves the encoded stream from this test: pictures delivered
// with the spacing of the access units' times, and every way a connection can go wrong, each followed by
// a fresh connection.

#include <gtest/gtest.h>
#include <platform/com.h>
#include <platform/mf.h>
#include <platform/owned_handle.h>
#include <platform/sim/call_script.h>
#include <platform/sim/debug_output.h>
#include <platform/sim/win32_control.h>
#include <platform/win32.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "camera_host.h"
#include "camera_objects.h"
#include "test_support/openh264_stream.h"
#include "windows_virtual_camera_source/encoded_stream.h"
#include "windows_virtual_camera_source/stream_connection.h"
#include "windows_virtual_camera_source/stream_worker.h"

namespace quorv::vcam {
namespace {

using Microsoft::WRL::ComPtr;
using test::CameraHost;
using test::make_block;

constexpr int kWidth = 160;
constexpr int kHeight = 96;

// Waits for a condition the worker brings about on its own time; a loaded machine may be slow, so the
// bound is generous and only a hang fails.
bool eventually(const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::size_t connection_attempts() {
  std::size_t count = 0;
  for (const auto& call : winsim::RecordedCalls("CreateFileW")) {
    if (call.detail.find("quorv-redirected-camera-h264") != std::string::npos) ++count;
  }
  return count;
}

// The host's end of the pipe: one instance, reused for every connection.
class PipeHost {
 public:
  PipeHost()
      : pipe_(CreateNamedPipeW(kEncodedStreamPipeName, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                               1 << 20, 0, 0, nullptr)) {
    EXPECT_TRUE(pipe_) << GetLastError();
  }

  // Blocks until the worker connects.
  void accept() {
    if (ConnectNamedPipe(pipe_.get(), nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) return;
    DisconnectNamedPipe(pipe_.get());
    ASSERT_TRUE(ConnectNamedPipe(pipe_.get(), nullptr) || GetLastError() == ERROR_PIPE_CONNECTED);
  }
  void drop() { DisconnectNamedPipe(pipe_.get()); }

  void write(std::span<const std::uint8_t> bytes) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(pipe_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        << GetLastError();
    ASSERT_EQ(written, bytes.size());
  }
  void header(const EncodedStreamHeader& header = {kWidth, kHeight, 30, 1}) {
    write(encode_encoded_stream_header(header));
  }
  void unit(const std::vector<std::uint8_t>& bytes, bool keyframe, std::uint64_t pts_us) {
    write(encode_access_unit_header(
        {static_cast<std::uint32_t>(bytes.size()), keyframe ? kAccessUnitKeyframe : 0u, pts_us}));
    write(bytes);
  }

 private:
  OwnedHandle pipe_;
};

class CameraWorker : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::use_private_object_namespace(); }

  void SetUp() override {
    units_ = testing_support::encode_moving_square(kWidth, kHeight, 6);
    ASSERT_EQ(units_.size(), 6u);
    winsim::StartRecordingCalls();
    source_ = test::create_source();
    ASSERT_NE(source_, nullptr);
  }
  void TearDown() override {
    stream_.Reset();
    if (source_ != nullptr) source_->Shutdown();
    winsim::StopRecordingCalls();
  }

  void start() {
    ASSERT_EQ(source_->Start(test::presentation_choosing(source_.Get(), 0).Get(), nullptr, nullptr), S_OK);
    stream_ = test::started_stream(test::take_events(source_.Get()));
    ASSERT_NE(stream_, nullptr);
    test::take_events(stream_.Get());
    for (int i = 0; i < 8; ++i) ASSERT_EQ(stream_->RequestSample(nullptr), S_OK);
  }

  // The sample times of the first `count` pictures delivered, asking for one more after each.
  std::vector<LONGLONG> pictures(std::size_t count) {
    std::vector<LONGLONG> times;
    eventually([&] {
      for (const auto& event : test::take_events(stream_.Get())) {
        ComPtr<IMFSample> sample;
        LONGLONG time = -1;
        if (event.type == MEMediaSample && SUCCEEDED(event.object.As(&sample))) sample->GetSampleTime(&time);
        times.push_back(time);
        stream_->RequestSample(nullptr);
      }
      return times.size() >= count;
    });
    return times;
  }

  CameraHost host_{make_block({kWidth, kHeight, 30, 1}, {})};
  std::vector<testing_support::AccessUnit> units_;
  ComPtr<IMFMediaSource2> source_;
  ComPtr<IMFMediaStream2> stream_;
};

TEST_F(CameraWorker, DeliversEachPictureWithTheSpacingOfItsAccessUnit) {
  PipeHost pipe;
  start();
  pipe.accept();
  pipe.header();
  const std::uint64_t pts[] = {7'000'000, 7'033'333, 7'066'666, 7'200'000};
  for (std::size_t i = 0; i < std::size(pts); ++i) pipe.unit(units_[i], i == 0, pts[i]);

  const auto times = pictures(4);
  ASSERT_EQ(times.size(), 4u);
  for (std::size_t i = 1; i < times.size(); ++i)
    EXPECT_EQ(times[i] - times[0], static_cast<LONGLONG>((pts[i] - pts[0]) * 10)) << i;
}

TEST_F(CameraWorker, AccessUnitsBeforeTheFirstKeyframeAreReadAndSkipped) {
  PipeHost pipe;
  start();
  pipe.accept();
  pipe.header();
  pipe.unit(units_[1], false, 1);
  pipe.unit(units_[2], false, 2);
  pipe.unit(units_[0], true, 1'000);
  pipe.unit(units_[1], false, 34'333);
  const auto times = pictures(2);
  ASSERT_EQ(times.size(), 2u);
  EXPECT_EQ(times[1] - times[0], 333'330) << "the keyframe is the first picture";
}

// A connection that goes wrong is dropped; the worker comes back for a new one, which works. A refused
// stream header is also told to the debugger.
struct BrokenConnection {
  const char* name;
  std::function<void(PipeHost&, const std::vector<testing_support::AccessUnit>&)> serve;
  const char* debugger_line = nullptr;
};

// Whether the worker closed the pipe of its last connection before the pause that follows a failed one,
// so that the host learns at once that the connection is over.
bool closed_before_pausing() {
  const auto calls = winsim::RecordedCalls();
  const auto last_read = std::find_if(calls.rbegin(), calls.rend(), [](const winsim::RecordedCall& call) {
    return call.operation == "ReadFile";
  });
  if (last_read == calls.rend()) return false;
  const std::uintptr_t pipe = last_read->target;
  for (auto call = last_read.base(); call != calls.end(); ++call) {
    if (call->operation == "CloseHandle" && call->target == pipe) return true;
    if (call->operation == "Sleep" && call->detail == "milliseconds=100") return false;
  }
  return false;
}

bool debugger_shown(const std::string& fragment) {
  for (const auto& line : winsim::DebugOutput()) {
    if (std::string(line.begin(), line.end()).find(fragment) != std::string::npos) return true;
  }
  return false;
}

class CameraWorkerRecovers : public CameraWorker, public ::testing::WithParamInterface<BrokenConnection> {};

TEST_P(CameraWorkerRecovers, AfterABadConnection) {
  winsim::ClearDebugOutput();
  PipeHost pipe;
  start();
  pipe.accept();
  GetParam().serve(pipe, units_);
  // The worker gave up on this connection when it tries to open the pipe again (busy while the host still
  // holds the instance).
  const std::size_t attempts = connection_attempts();
  ASSERT_TRUE(eventually([&] { return connection_attempts() > attempts; }));
  if (GetParam().debugger_line != nullptr) {
    EXPECT_TRUE(debugger_shown(GetParam().debugger_line));
  }
  EXPECT_TRUE(closed_before_pausing()) << "the worker closes the failed connection before its pause";
  pipe.drop();
  pipe.accept();
  pipe.header();
  pipe.unit(units_[0], true, 0);
  const auto times = pictures(1);
  ASSERT_EQ(times.size(), 1u);
  EXPECT_TRUE(test::take_events(stream_.Get()).empty()) << "nothing came of the bad connection";
}

std::vector<std::uint8_t> unit_header(std::uint32_t length, bool keyframe) {
  const auto bytes = encode_access_unit_header({length, keyframe ? kAccessUnitKeyframe : 0u, 0});
  return {bytes.begin(), bytes.end()};
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, CameraWorkerRecovers,
    ::testing::Values(
        BrokenConnection{"HeaderOfVersionTwo",
                         [](PipeHost& pipe, const auto& units) {
                           // One write: the worker closes the connection as soon as it has
                           // read the header, and a later write would find the pipe closing.
                           auto header = encode_encoded_stream_header({kWidth, kHeight, 30, 1});
                           header[4] = 2;
                           std::vector<std::uint8_t> bytes(header.begin(), header.end());
                           const auto unit = unit_header(static_cast<std::uint32_t>(units[0].size()), true);
                           bytes.insert(bytes.end(), unit.begin(), unit.end());
                           bytes.insert(bytes.end(), units[0].begin(), units[0].end());
                           pipe.write(bytes);
                         },
                         "encoded-stream connection closed: invalid redirected camera "
                         "encoded-stream header"},
        // Wider than H.264's largest picture, whose buffers the decoder would otherwise make.
        BrokenConnection{"HeaderOfAPictureLargerThanH264Allows",
                         [](PipeHost& pipe, const auto&) {
                           pipe.header({8192, 4321, 30, 1});
                         },
                         "invalid redirected camera encoded-stream header: picture 8192x4321 is "
                         "larger than H.264 allows"},
        BrokenConnection{"AccessUnitOfLengthZero",
                         [](PipeHost& pipe, const auto&) {
                           pipe.header();
                           pipe.write(unit_header(0, true));
                         }},
        BrokenConnection{"AccessUnitAboveSixteenMebibytes",
                         [](PipeHost& pipe, const auto&) {
                           pipe.header();
                           pipe.write(unit_header(kMaxAccessUnitLength + 1, true));
                         }},
        BrokenConnection{"HostLeavesInTheMiddleOfAnAccessUnit",
                         [](PipeHost& pipe, const auto& units) {
                           pipe.header();
                           pipe.write(unit_header(static_cast<std::uint32_t>(units[0].size()), true));
                           pipe.write(std::span(units[0]).first(units[0].size() / 2));
                           pipe.drop();
                         }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A host that stops writing without closing leaves the worker waiting in a read. Stopping the source, or
// shutting it down, ends that read: the worker closes the pipe, which frees the host's one instance for
// the next stream, and the worker itself ends with its stream.
struct SilentHostEnd {
  const char* name;
  HRESULT (*end)(IMFMediaSource2* source);
};

class CameraWorkerWithASilentHost : public CameraWorker,
                                    public ::testing::WithParamInterface<SilentHostEnd> {};

TEST_P(CameraWorkerWithASilentHost, LetsGoOfThePipeWhenTheStreamStops) {
  const std::size_t workers = live_stream_workers();
  PipeHost pipe;
  start();
  pipe.accept();
  pipe.header();
  // The worker's second read, of the first access unit's header, waits for ever.
  std::uintptr_t worker_pipe = winsim::kAnyTarget;
  ASSERT_TRUE(eventually([&] {
    const auto reads = winsim::RecordedCalls("ReadFile");
    if (reads.size() < 2) return false;
    worker_pipe = reads.back().target;
    return true;
  }));

  ASSERT_EQ(GetParam().end(source_.Get()), S_OK);
  EXPECT_TRUE(eventually([&] {
    for (const auto& call : winsim::RecordedCalls("CloseHandle")) {
      if (call.target == worker_pipe) return true;
    }
    return false;
  })) << "the worker still holds the pipe";
  stream_.Reset();
  EXPECT_TRUE(eventually([&] { return live_stream_workers() == workers; }));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, CameraWorkerWithASilentHost,
    ::testing::Values(SilentHostEnd{"Stop", [](IMFMediaSource2* source) { return source->Stop(); }},
                      SilentHostEnd{"Shutdown", [](IMFMediaSource2* source) { return source->Shutdown(); }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(CameraWorker, WithoutAHostItKeepsTryingWhileRunningAndNotOnceStopped) {
  start();
  ASSERT_TRUE(eventually([] { return connection_attempts() >= 3; }));
  const std::size_t handles = winsim::LiveHandleCount();
  ASSERT_TRUE(eventually([] { return connection_attempts() >= 6; }));
  EXPECT_EQ(winsim::LiveHandleCount(), handles) << "every failed attempt closed what it opened";
  ASSERT_EQ(source_->Stop(), S_OK);
  // An attempt already under way may still finish; none starts after it.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const std::size_t stopped_at = connection_attempts();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(connection_attempts(), stopped_at);
}

}  // namespace
}  // namespace quorv::vcam

#include "wgc_ipc/recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <platform/com.h>
#include <platform/win32.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "common/system_error.h"
#include "refused_threads.h"
#include "scripted_session.h"
#include "test_support/log_capture.h"
#include "test_support/pipes.h"
#include "wgc_ipc/control_message.h"
#include "wgc_ipc/frame_packet.h"
#include "wgc_ipc/pipe_io.h"

namespace quorv::wgc_ipc {
namespace {

using ::testing::HasSubstr;
using testing::ScriptedSession;
using testing_support::LogCapture;

constexpr auto kPatience = std::chrono::seconds(20);
// Larger than a pipe's buffer, so a frame the host does not read stays with the writer.
constexpr std::size_t kLargeFrame = 256 * 1024;

// The host's side of one recorder run: the recorder runs on its own thread, as on the helper's main
// thread, and the test plays the host on the two pipes. The helper's ends move into the recorder's
// options when it starts, as the helper's parsed options own them.
class RecorderRun : public ::testing::Test {
 protected:
  void TearDown() override {
    // The control reader is never joined; let it finish with the pipes before the next test.
    frames_.read.reset();
    controls_.write.reset();
    std::shared_ptr<ScriptedSession> session;
    {
      std::lock_guard lock(started_mutex_);
      session = session_;
    }
    if (session) session->wait_stop_calls(2);
    if (result_.valid()) result_.wait();
  }

  void start(capture::CaptureSessionStarter starter = {}) {
    if (!starter) {
      starter = [this](capture::CaptureSessionConfig config, capture::CaptureTarget target)
          -> std::expected<std::shared_ptr<capture::CaptureSession>, Error> {
        auto session = std::make_shared<ScriptedSession>(std::move(config));
        {
          std::lock_guard lock(started_mutex_);
          target_ = target;
          session_ = session;
        }
        started_.notify_all();
        return session;
      };
    }
    options_.frame_write_handle = std::move(frames_.write);
    options_.control_read_handle = std::move(controls_.read);
    result_ = std::async(std::launch::async, [options = std::move(options_), starter]() mutable {
      return run_recorder(std::move(options), starter);
    });
  }

  // The session once the recorder has started it on its own thread.
  ScriptedSession& session() {
    std::unique_lock lock(started_mutex_);
    EXPECT_TRUE(started_.wait_for(lock, kPatience, [&] { return session_ != nullptr; }));
    return *session_;
  }

  std::optional<FramePacket> read_frame() {
    auto payload = read_packet(frames_.read.get());
    EXPECT_TRUE(payload) << payload.error().chain();
    if (!payload || !*payload) return std::nullopt;
    auto packet = decode_frame_packet(**payload);
    EXPECT_TRUE(packet);
    return packet ? std::optional(*packet) : std::nullopt;
  }

  std::vector<FramePacket> read_all_frames() {
    std::vector<FramePacket> packets;
    while (auto packet = read_frame()) packets.push_back(std::move(*packet));
    return packets;
  }

  void send_control(const std::vector<std::uint8_t>& payload) {
    ASSERT_TRUE(write_packet(controls_.write.get(), payload));
  }

  std::expected<void, Error> result() {
    EXPECT_EQ(result_.wait_for(kPatience), std::future_status::ready);
    return result_.get();
  }

  std::string log_text() const { return log_.text(); }

  LogCapture log_;
  PipePair frames_ = testing_support::make_pipe();
  PipePair controls_ = testing_support::make_pipe();
  HelperOptions options_;
  std::mutex started_mutex_;
  std::condition_variable started_;
  std::shared_ptr<ScriptedSession> session_;
  std::optional<capture::CaptureTarget> target_;
  std::future<std::expected<void, Error>> result_;
};

TEST_F(RecorderRun, StartsTheSessionOnTheDesktopWindowWithTheHelpersSettings) {
  options_.codec = Codec::AV1;
  options_.bitrate_kbps = 5000000;
  options_.qp = 30;
  options_.hevc_profile = 2;
  start();
  auto& config = session().config();
  {
    std::lock_guard lock(started_mutex_);
    EXPECT_EQ(target_->title, "Program Manager");
    EXPECT_TRUE(target_->exact_title);
  }
  EXPECT_EQ(config.codec, encode::VideoCodec::AV1);
  EXPECT_EQ(config.bitrate, 4294967295u);
  EXPECT_EQ(config.qp, std::optional<std::uint8_t>(30));
  EXPECT_EQ(config.profile, std::nullopt) << "a profile override is for HEVC only";
  EXPECT_EQ(config.frame_rate_den, 1u);
  EXPECT_TRUE(config.use_windows_graphics_capture);
  EXPECT_FALSE(config.capture_cursor || config.system_audio || config.microphone);
  controls_.write.reset();
  EXPECT_TRUE(result());
}

TEST_F(RecorderRun, WritesEveryQueuedFrameAfterTheHostClosesTheControlPipe) {
  start();
  session().produce(6, kLargeFrame);
  // One frame is stuck in the pipe write, the rest wait in the channel.
  ASSERT_TRUE(session().wait_delivered(6));
  controls_.write.reset();
  ASSERT_TRUE(session().wait_stop_calls(1));

  const auto packets = read_all_frames();
  ASSERT_EQ(packets.size(), 6u);
  for (std::uint64_t k = 0; k < packets.size(); ++k) {
    EXPECT_EQ(packets[k].frame_index, k);
    EXPECT_EQ(packets[k].data.size(), kLargeFrame);
    EXPECT_NE(packets[k].wall_clock_us, 0u) << "the frame sink stamps the wall clock";
    EXPECT_EQ(packets[k].capabilities, 0u) << "no encoder has published yet";
  }
  EXPECT_TRUE(result());
  EXPECT_TRUE(session().wait_stop_calls(2)) << "the main thread stops the session again";
}

TEST_F(RecorderRun, ReportsTheWriteFailureWhenTheHostClosesTheFramePipe) {
  start();
  frames_.read.reset();
  session().produce(3, 16);
  auto outcome = result();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(), "WriteFile failed");
  EXPECT_THAT(outcome.error().chain(), HasSubstr("The pipe is being closed."));
  EXPECT_TRUE(session().wait_stop_calls(1));
}

TEST_F(RecorderRun, StoresAFrameIntervalOfZeroAsOneAndStillForwardsIt) {
  start();
  auto& config = session().config();
  send_control(encode_control_message(encode::SetFrameInterval{0}));
  send_control(encode_control_message(encode::SetFrameInterval{4}));
  send_control(encode_control_message(encode::RequestKeyframe{}));

  std::vector<encode::EncoderControl> received;
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (received.size() < 3 && std::chrono::steady_clock::now() < until) {
    if (auto message = config.control.commands.try_recv()) received.push_back(*message);
  }
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0], encode::EncoderControl(encode::SetFrameInterval{0}));
  EXPECT_EQ(received[1], encode::EncoderControl(encode::SetFrameInterval{4}));
  EXPECT_EQ(received[2], encode::EncoderControl(encode::RequestKeyframe{}));
  EXPECT_EQ(config.control.state->frame_interval(), 4u);

  send_control(encode_control_message(encode::SetFrameInterval{0}));
  ASSERT_TRUE(config.control.commands.recv());
  EXPECT_EQ(config.control.state->frame_interval(), 1u);
  controls_.write.reset();
  EXPECT_TRUE(result());
}

TEST_F(RecorderRun, BlocksTheEncoderAfterEightQueuedFramesAndDropsNothing) {
  start();
  constexpr std::uint32_t kFrames = 20;
  session().produce(kFrames, kLargeFrame);
  // One frame sits in the writer's blocked WriteFile and eight in the channel; the ninth send blocks.
  ASSERT_TRUE(session().wait_delivered(1 + kFrameChannelCapacity));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(session().delivered(), 1 + kFrameChannelCapacity);

  std::vector<FramePacket> packets;
  for (std::uint32_t k = 0; k < kFrames; ++k) {
    auto packet = read_frame();
    ASSERT_TRUE(packet);
    packets.push_back(std::move(*packet));
  }
  for (std::uint32_t k = 0; k < kFrames; ++k) EXPECT_EQ(packets[k].frame_index, k);
  controls_.write.reset();
  EXPECT_FALSE(read_frame()) << "the frame pipe closes after the last frame";
  EXPECT_TRUE(result());
}

TEST_F(RecorderRun, ReportsThePublishedCapabilitiesWithoutTheMarkerBit) {
  start();
  session().config().control.state->publish_capabilities(
      {.keyframe_requests = true, .rate_control_changes = true});
  session().produce(1, 8);
  auto packet = read_frame();
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->capabilities, 0xA0u);
  controls_.write.reset();
  read_all_frames();
  EXPECT_TRUE(result());
}

TEST_F(RecorderRun, StopsTheSessionOnAMalformedControlPacketAndExitsCleanly) {
  start();
  send_control({0x05});
  ASSERT_TRUE(session().wait_stop_calls(1));
  EXPECT_FALSE(read_frame());
  EXPECT_TRUE(result());
  EXPECT_THAT(log_text(),
              HasSubstr("WGC helper control reader stopped: failed to decode WGC IPC control message"));
}

TEST_F(RecorderRun, StopsTheSessionOnAnOversizedControlPacket) {
  start();
  const std::uint8_t too_large[4] = {0x01, 0x00, 0x10, 0x04};  // 68157441
  ASSERT_TRUE(write_all(controls_.write.get(), too_large));
  ASSERT_TRUE(session().wait_stop_calls(1));
  EXPECT_TRUE(result());
  EXPECT_THAT(log_text(), HasSubstr("WGC helper control reader stopped: WGC IPC packet too large: 68157441"));
}

TEST_F(RecorderRun, DrainsAndSucceedsWhenTheEncoderEndsByItself) {
  start();
  session().produce(3, kLargeFrame);
  ASSERT_TRUE(session().wait_delivered(3));
  session().end_encoding();
  EXPECT_EQ(read_all_frames().size(), 3u);
  EXPECT_TRUE(result());
  EXPECT_GE(session().stop_calls(), 1);
}

TEST_F(RecorderRun, ClosesTheControlPipeAndWritesNothingWhenTheSessionCannotStart) {
  start([](capture::CaptureSessionConfig,
           capture::CaptureTarget) -> std::expected<std::shared_ptr<capture::CaptureSession>, Error> {
    return std::unexpected(
        hresult_error(E_FAIL, capture::RecorderError::start_failure("No window found").message()));
  });
  auto outcome = result();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(
      outcome.error().chain(),
      "WGC helper recorder start failed: Failed to start the recording process, reason: No window found "
      "(0x80004005)");
  EXPECT_FALSE(read_frame()) << "the writer ends without a packet and closes the frame pipe";
  const std::uint8_t byte = 0;
  DWORD written = 0;
  EXPECT_FALSE(WriteFile(controls_.write.get(), &byte, 1, &written, nullptr)) << "the control pipe is closed";
  EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
}

// A start that failed in a system call keeps the call and the system's text in the result.
TEST_F(RecorderRun, AStartFailureCarriesItsWholeChain) {
  start([](capture::CaptureSessionConfig,
           capture::CaptureTarget) -> std::expected<std::shared_ptr<capture::CaptureSession>, Error> {
    return std::unexpected(hresult_error(E_ACCESSDENIED).context("SetDisplayConfig failed"));
  });
  auto outcome = result();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().chain(), "WGC helper recorder start failed: SetDisplayConfig failed: " +
                                         system_message(static_cast<DWORD>(E_ACCESSDENIED)) +
                                         " (0x80070005)");
}

// The recorder cannot run without its frame writer and its control reader. A refused thread is a start
// failure with the system's reason: the session is never left running, the writer is joined, and the
// control pipe is closed, as after any failed start.
TEST(RecorderThreads, ARefusedThreadIsAStartFailure) {
  struct Case {
    const char* thread;
    int creations_before;  // the writer is the recorder's first thread, the control reader its second
    bool session_started;
  };
  for (const Case& c : {Case{"frame writer", 0, false}, Case{"control reader", 1, true}}) {
    SCOPED_TRACE(c.thread);
    PipePair frames = testing_support::make_pipe();
    PipePair controls = testing_support::make_pipe();
    HelperOptions options;
    options.frame_write_handle = std::move(frames.write);
    options.control_read_handle = std::move(controls.read);
    std::shared_ptr<ScriptedSession> session;
    const capture::CaptureSessionStarter starter =
        [&](capture::CaptureSessionConfig config,
            capture::CaptureTarget) -> std::expected<std::shared_ptr<capture::CaptureSession>, Error> {
      session = std::make_shared<ScriptedSession>(std::move(config));
      return session;
    };

    const auto outcome = [&] {
      const testing::ThreadRefusal refusal(c.creations_before);
      return run_recorder(std::move(options), starter);
    }();

    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().chain(), std::string("WGC helper recorder start failed: failed to start the ") +
                                           c.thread + " thread: " + std::generic_category().message(EAGAIN));
    EXPECT_EQ(session != nullptr, c.session_started);
    if (session) {
      EXPECT_GE(session->stop_calls(), 1) << "the session is stopped";
    }
    EXPECT_EQ(testing_support::read_to_end(frames.read.get()), "") << "no packet, and the frame pipe closed";
    const std::uint8_t byte = 0;
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(controls.write.get(), &byte, 1, &written, nullptr))
        << "the control pipe is closed";
  }
}

TEST(FrameSink, DropsFramesWithAWarningOnceThePipeWriterIsGone) {
  LogCapture log;
  auto [sender, receiver] = make_bounded_channel<encode::EncodedFrame>(1);
  auto sink = make_frame_sink(std::move(sender));
  sink(encode::EncodedFrame{});
  { auto writer_gone = std::move(receiver); }
  // A writer that is gone must not block the encode thread.
  sink(encode::EncodedFrame{});
  EXPECT_THAT(log.text(), HasSubstr("[warning] failed to queue WGC encoded frame for pipe writer"));
}

TEST(FrameSink, StampsTheWallClockOnlyWhenTheFrameHasNone) {
  auto [sender, receiver] = make_bounded_channel<encode::EncodedFrame>(kFrameChannelCapacity);
  auto sink = make_frame_sink(std::move(sender));
  const std::uint64_t before = wall_clock_now_us();
  sink(encode::EncodedFrame{.wall_clock_us = 0});
  sink(encode::EncodedFrame{.wall_clock_us = 42});
  auto stamped = receiver.recv();
  auto kept = receiver.recv();
  ASSERT_TRUE(stamped && kept);
  EXPECT_GE(stamped->wall_clock_us, before);
  EXPECT_LE(stamped->wall_clock_us, wall_clock_now_us());
  EXPECT_EQ(kept->wall_clock_us, 42u);
}

}  // namespace
}  // namespace quorv::wgc_ipc

#include "windows/processing/encode_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "common/system_error.h"
#include "test_support/log_capture.h"

namespace quorv::capture {
namespace {

using encode::EncoderError;
using testing_support::LogCapture;

constexpr auto kPatience = std::chrono::seconds(20);

// Encodes each input into one frame stamped with the input's time; the first `failing_encodes` encodes
// and every rate change fail. It notes whether the capability word was published when it was asked.
class ScriptedEncoder final : public encode::VideoEncoder {
 public:
  struct Record {
    std::mutex mutex;
    std::vector<std::int64_t> encoded;  // input timestamps
    int flushes = 0;
    bool published_before_every_encode = true;
    // The loop asks once for every pass that took a frame, to publish the word before encoding.
    std::atomic<int> capability_queries{0};
  };

  ScriptedEncoder(std::shared_ptr<Record> record, std::shared_ptr<ControlState> state, int failing_encodes)
      : record_(std::move(record)), state_(std::move(state)), failing_encodes_(failing_encodes) {}

  std::expected<std::vector<encode::EncodedFrame>, EncoderError> encode(
      const encode::EncodeInput& input) override {
    std::lock_guard lock(record_->mutex);
    if (state_->capability_word() == 0) record_->published_before_every_encode = false;
    if (failing_encodes_ > 0) {
      --failing_encodes_;
      return std::unexpected(EncoderError::Failed{"device busy"});
    }
    record_->encoded.push_back(input.timestamp_100ns);
    encode::EncodedFrame frame;
    frame.pts_us = encode::pts_us_from_100ns(input.timestamp_100ns);
    return std::vector<encode::EncodedFrame>{std::move(frame)};
  }
  std::expected<void, EncoderError> request_keyframe() override { return {}; }
  std::expected<void, EncoderError> set_rate_control(encode::RateControl) override {
    return std::unexpected(EncoderError::Failed{"rate control refused"});
  }
  std::expected<void, EncoderError> invalidate_references(const encode::ReferenceInvalidation&) override {
    return {};
  }
  void refresh_long_term_reference() override {}
  std::expected<std::vector<encode::EncodedFrame>, EncoderError> flush() override {
    std::lock_guard lock(record_->mutex);
    ++record_->flushes;
    return std::vector<encode::EncodedFrame>{};
  }
  encode::EncoderCapabilities capabilities() const override {
    ++record_->capability_queries;
    return {.keyframe_requests = true};
  }

 private:
  std::shared_ptr<Record> record_;
  std::shared_ptr<ControlState> state_;
  int failing_encodes_;
};

CapturedFrame frame_at(std::int64_t n) {
  return CapturedFrame{.timestamp = n * 166666, .duration = 166666};
}

// One encode loop on its own thread, fed by the test through a capture channel of `capacity`.
class EncodeLoopRun {
 public:
  explicit EncodeLoopRun(std::size_t capacity, int failing_encodes = 0) {
    auto [frames, video] = make_bounded_channel<CapturedFrame>(capacity);
    frames_.emplace(std::move(frames));
    auto [commands, receiver] = make_unbounded_channel<encode::EncoderControl>();
    commands_.emplace(std::move(commands));
    EncodeLoopInputs inputs{.encoder = std::make_unique<ScriptedEncoder>(record_, state_, failing_encodes),
                            .video = std::move(video),
                            .running = running_,
                            .control = ControlReceiver{std::move(receiver), state_},
                            .video_sink = [](encode::EncodedFrame) {}};
    result_ = std::async(std::launch::async,
                         [inputs = std::make_shared<EncodeLoopInputs>(std::move(inputs))]() mutable {
                           return run_encode_loop(std::move(*inputs));
                         });
  }
  ~EncodeLoopRun() {
    running_->store(false);
    if (result_.valid()) result_.wait();
  }

  Sender<CapturedFrame>& frames() { return *frames_; }
  Sender<encode::EncoderControl>& commands() { return *commands_; }
  ControlState& state() { return *state_; }
  ScriptedEncoder::Record& record() { return *record_; }
  void close_frames() { frames_.reset(); }

  // Sends frames one pass at a time: each after the loop has taken the one before.
  void feed(std::int64_t first, std::int64_t last) {
    for (std::int64_t n = first; n <= last; ++n) {
      const int passes = record_->capability_queries;
      ASSERT_FALSE(frames_->send(frame_at(n)).has_value());
      const auto deadline = std::chrono::steady_clock::now() + kPatience;
      while (record_->capability_queries == passes && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_GT(record_->capability_queries, passes) << "the loop did not take frame " << n;
    }
  }

  bool wait_for_encodes(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(record_->mutex);
        if (record_->encoded.size() >= count) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  std::vector<std::int64_t> encoded() {
    std::lock_guard lock(record_->mutex);
    return record_->encoded;
  }
  std::expected<void, Error> stop() {
    running_->store(false);
    return result();
  }
  std::expected<void, Error> result() {
    EXPECT_EQ(result_.wait_for(kPatience), std::future_status::ready) << "the loop did not end";
    return result_.get();
  }

 private:
  std::shared_ptr<ScriptedEncoder::Record> record_ = std::make_shared<ScriptedEncoder::Record>();
  std::shared_ptr<ControlState> state_ = std::make_shared<ControlState>();
  std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(true);
  std::optional<Sender<CapturedFrame>> frames_;
  std::optional<Sender<encode::EncoderControl>> commands_;
  std::future<std::expected<void, Error>> result_;
};

TEST(EncodeLoop, EncodesOnlyTheNewestOfQueuedFrames) {
  LogCapture log;
  // Three frames queued before the loop looks: a channel without room to spare would hide the drop.
  auto [frames, video] = make_unbounded_channel<CapturedFrame>();
  for (int n = 0; n < 3; ++n) frames.send(frame_at(n));
  auto record = std::make_shared<ScriptedEncoder::Record>();
  auto state = std::make_shared<ControlState>();
  auto running = std::make_shared<std::atomic<bool>>(true);
  auto [commands, receiver] = make_unbounded_channel<encode::EncoderControl>();
  std::thread stopper([&] {
    for (;;) {
      {
        std::lock_guard lock(record->mutex);
        if (!record->encoded.empty()) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    running->store(false);
  });
  const auto result =
      run_encode_loop(EncodeLoopInputs{.encoder = std::make_unique<ScriptedEncoder>(record, state, 0),
                                       .video = std::move(video),
                                       .running = running,
                                       .control = ControlReceiver{std::move(receiver), state},
                                       .video_sink = [](encode::EncodedFrame) {}});
  stopper.join();
  EXPECT_TRUE(result.has_value());
  EXPECT_EQ(record->encoded, (std::vector<std::int64_t>{2 * 166666}));
  EXPECT_EQ(log.count("Dropped 2 stale queued video sample(s)"), 1u) << log.text();
  EXPECT_EQ(record->flushes, 1);
  EXPECT_TRUE(record->published_before_every_encode);
}

TEST(EncodeLoop, AFrameIntervalOfThreeEncodesEveryThirdFrame) {
  EncodeLoopRun run(1);
  run.state().set_frame_interval(3);
  run.feed(1, 9);
  ASSERT_TRUE(run.wait_for_encodes(3));
  EXPECT_TRUE(run.stop().has_value());
  EXPECT_EQ(run.encoded(), (std::vector<std::int64_t>{3 * 166666, 6 * 166666, 9 * 166666}));
}

TEST(EncodeLoop, AnEncodeErrorIsLoggedAndTheNextFrameEncoded) {
  LogCapture log;
  EncodeLoopRun run(1, /*failing_encodes=*/1);
  run.feed(0, 1);
  ASSERT_TRUE(run.wait_for_encodes(1));
  EXPECT_TRUE(run.stop().has_value());
  EXPECT_EQ(run.encoded(), (std::vector<std::int64_t>{166666}));
  EXPECT_EQ(log.count("Encoder error: encoder failed: device busy"), 1u) << log.text();
}

TEST(EncodeLoop, ARefusedRateControlEndsTheLoopWithoutAFlush) {
  EncodeLoopRun run(1);
  run.commands().send(encode::SetRateControl{encode::BitrateControl{500000}});
  ASSERT_FALSE(run.frames().send(frame_at(0)).has_value());
  const auto result = run.result();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code(), (SystemCode{CodeKind::HResult, static_cast<std::uint32_t>(E_FAIL)}));
  EXPECT_EQ(result.error().message(), "encoder failed: rate control refused");
  EXPECT_TRUE(run.encoded().empty());
  EXPECT_EQ(run.record().flushes, 0);
}

TEST(EncodeLoop, AClosedCaptureChannelEndsTheLoopAfterAFlush) {
  LogCapture log;
  EncodeLoopRun run(1);
  run.close_frames();
  EXPECT_TRUE(run.result().has_value());
  EXPECT_EQ(run.record().flushes, 1);
  EXPECT_EQ(log.count("Video channel disconnected: Disconnected"), 1u) << log.text();
}

}  // namespace
}  // namespace quorv::capture

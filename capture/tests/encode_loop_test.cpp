#include "windows/processing/encode_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/system_error.h"
#include "pcm_samples.h"
#include "scripted_encoder.h"
#include "test_support/log_capture.h"

namespace quorv::capture {
namespace {

using testing::make_chunk;
using testing::Samples;
using testing::samples_of;
using testing::ScriptedEncoder;
using testing_support::LogCapture;

constexpr auto kPatience = std::chrono::seconds(20);
constexpr std::int64_t kFrameDuration = 166666;

CapturedFrame frame_at(std::int64_t n) {
  return CapturedFrame{.timestamp = n * kFrameDuration, .duration = kFrameDuration};
}

struct LoopSetup {
  std::optional<std::size_t> capture_capacity = 1;  // none: unbounded
  ScriptedEncoder::Script script;
  AudioOptions audio;  // both sources off
  bool audio_sink = false;
};

struct SinkBlock {
  Samples samples;
  AudioFormat format;
};

// One encode loop on its own thread around a scripted encoder, fed by the test through its capture and
// audio channels; what reaches the sinks is kept for the test.
class EncodeLoopRun {
 public:
  explicit EncodeLoopRun(LoopSetup setup = {}) {
    auto [frames, video] = setup.capture_capacity
                               ? make_bounded_channel<CapturedFrame>(*setup.capture_capacity)
                               : make_unbounded_channel<CapturedFrame>();
    frames_.emplace(std::move(frames));
    auto [commands, receiver] = make_unbounded_channel<encode::EncoderControl>();
    commands_.emplace(std::move(commands));
    auto [system_audio, system_audio_rx] = make_unbounded_channel<AudioChunk>();
    system_audio_.emplace(std::move(system_audio));
    auto [microphone, microphone_rx] = make_unbounded_channel<AudioChunk>();
    microphone_.emplace(std::move(microphone));
    setup.script.published_to = state_;
    std::shared_ptr<const AudioSink> audio_sink;
    if (setup.audio_sink) {
      audio_sink =
          std::make_shared<const AudioSink>([sinks = sinks_](AudioChunk block, const AudioFormat& format) {
            std::lock_guard lock(sinks->mutex);
            sinks->audio.push_back(SinkBlock{samples_of(block), format});
          });
    }
    inputs_ = std::make_shared<EncodeLoopInputs>(
        EncodeLoopInputs{.encoder = std::make_unique<ScriptedEncoder>(record_, setup.script),
                         .video_rx = std::move(video),
                         .system_audio_rx = std::move(system_audio_rx),
                         .microphone_rx = std::move(microphone_rx),
                         .running = running_,
                         .control = ControlReceiver{std::move(receiver), state_},
                         .audio = setup.audio,
                         .video_sink =
                             [sinks = sinks_](encode::EncodedFrame frame) {
                               std::lock_guard lock(sinks->mutex);
                               sinks->video.push_back(frame.pts_us);
                             },
                         .audio_sink = std::move(audio_sink)});
  }
  ~EncodeLoopRun() {
    running_->store(false);
    if (result_.valid()) result_.wait();
  }

  // The loop starts after the test has queued what it must find at its first look.
  void start() {
    result_ = std::async(std::launch::async,
                         [inputs = std::move(inputs_)]() { return run_encode_loop(std::move(*inputs)); });
  }

  Sender<CapturedFrame>& frames() { return *frames_; }
  Sender<encode::EncoderControl>& commands() { return *commands_; }
  Sender<AudioChunk>& system_audio() { return *system_audio_; }
  Sender<AudioChunk>& microphone() { return *microphone_; }
  ControlState& state() { return *state_; }
  ScriptedEncoder::Record& record() { return *record_; }
  void close_frames() { frames_.reset(); }
  void close_system_audio() { system_audio_.reset(); }
  void close_microphone() { microphone_.reset(); }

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
      if (record_->encoded().size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  std::vector<std::int64_t> encoded() { return record_->encoded(); }
  std::vector<std::uint64_t> delivered_video() {
    std::lock_guard lock(sinks_->mutex);
    return sinks_->video;
  }
  std::vector<SinkBlock> delivered_audio() {
    std::lock_guard lock(sinks_->mutex);
    return sinks_->audio;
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
  struct Sinks {
    std::mutex mutex;
    std::vector<std::uint64_t> video;  // pts
    std::vector<SinkBlock> audio;
  };

  std::shared_ptr<ScriptedEncoder::Record> record_ = std::make_shared<ScriptedEncoder::Record>();
  std::shared_ptr<ControlState> state_ = std::make_shared<ControlState>();
  std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<Sinks> sinks_ = std::make_shared<Sinks>();
  std::optional<Sender<CapturedFrame>> frames_;
  std::optional<Sender<encode::EncoderControl>> commands_;
  std::optional<Sender<AudioChunk>> system_audio_;
  std::optional<Sender<AudioChunk>> microphone_;
  std::shared_ptr<EncodeLoopInputs> inputs_;
  std::future<std::expected<void, Error>> result_;
};

TEST(EncodeLoop, EncodesOnlyTheNewestOfQueuedFrames) {
  LogCapture log;
  // Three frames queued before the loop looks: a channel without room to spare would hide the drop.
  EncodeLoopRun run({.capture_capacity = std::nullopt});
  for (int n = 0; n < 3; ++n) ASSERT_FALSE(run.frames().send(frame_at(n)).has_value());
  run.close_frames();
  run.start();
  EXPECT_TRUE(run.result().has_value());
  EXPECT_EQ(run.encoded(), (std::vector<std::int64_t>{2 * kFrameDuration}));
  EXPECT_EQ(log.count("Dropped 2 stale queued video sample(s)"), 1u) << log.text();
  EXPECT_EQ(run.record().count("flush"), 1u);
  EXPECT_TRUE(run.record().published_before_every_encode());
}

TEST(EncodeLoop, AFrameIntervalOfThreeEncodesEveryThirdFrame) {
  EncodeLoopRun run;
  run.state().set_frame_interval(3);
  run.start();
  run.feed(1, 9);
  ASSERT_TRUE(run.wait_for_encodes(3));
  EXPECT_TRUE(run.stop().has_value());
  EXPECT_EQ(run.encoded(),
            (std::vector<std::int64_t>{3 * kFrameDuration, 6 * kFrameDuration, 9 * kFrameDuration}));
}

TEST(EncodeLoop, AnEncodeErrorIsLoggedAndTheNextFrameEncoded) {
  LogCapture log;
  EncodeLoopRun run({.script = {.failing_encodes = 1}});
  run.start();
  run.feed(0, 1);
  ASSERT_TRUE(run.wait_for_encodes(1));
  EXPECT_TRUE(run.stop().has_value());
  EXPECT_EQ(run.encoded(), (std::vector<std::int64_t>{kFrameDuration}));
  EXPECT_EQ(log.count("Encoder error: encoder failed: device busy"), 1u) << log.text();
}

TEST(EncodeLoop, ARefusedRateControlEndsTheLoopWithoutAFlush) {
  EncodeLoopRun run({.script = {.fail_rate_control = true}});
  run.commands().send(encode::SetRateControl{encode::BitrateControl{500000}});
  run.start();
  ASSERT_FALSE(run.frames().send(frame_at(0)).has_value());
  const auto result = run.result();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code(), (SystemCode{CodeKind::HResult, static_cast<std::uint32_t>(E_FAIL)}));
  EXPECT_EQ(result.error().message(), "encoder failed: rate refused");
  EXPECT_TRUE(run.encoded().empty());
  EXPECT_EQ(run.record().count("flush"), 0u);
}

TEST(EncodeLoop, AClosedCaptureChannelEndsTheLoopAfterAFlush) {
  LogCapture log;
  EncodeLoopRun run;
  run.close_frames();
  run.start();
  EXPECT_TRUE(run.result().has_value());
  EXPECT_EQ(run.record().count("flush"), 1u);
  EXPECT_EQ(log.count("Video channel disconnected: Disconnected"), 1u) << log.text();
}

// One frame through a backend that may answer an input later than the encode call.
struct CollectCase {
  const char* name;
  ScriptedEncoder::Script script;
  std::vector<std::string> calls;
  bool delivered;  // the frame reached the video sink, by the collect step or the flush
  std::size_t error_logs;
};

void PrintTo(const CollectCase& c, std::ostream* out) {
  *out << c.name;
}

class HeldInput : public ::testing::TestWithParam<CollectCase> {};

TEST_P(HeldInput, IsCollectedOnceOnlyAfterAnEncodeWithoutOutput) {
  const auto& c = GetParam();
  LogCapture log;
  EncodeLoopRun run({.capture_capacity = std::nullopt, .script = c.script});
  ASSERT_FALSE(run.frames().send(frame_at(1)).has_value());
  run.close_frames();
  run.start();
  EXPECT_TRUE(run.result().has_value());
  EXPECT_EQ(run.record().calls(), c.calls);
  EXPECT_EQ(run.delivered_video(), c.delivered
                                       ? std::vector<std::uint64_t>{encode::pts_us_from_100ns(kFrameDuration)}
                                       : std::vector<std::uint64_t>{});
  EXPECT_EQ(log.count("Encoder error: encoder failed: output lost"), c.error_logs) << log.text();
}

INSTANTIATE_TEST_SUITE_P(
    Backends, HeldInput,
    ::testing::Values(
        CollectCase{"HeldInputCollected",
                    {.keeps_output = true, .reports_held_input = true},
                    {"encode", "collect", "flush"},
                    true,
                    0},
        // What such a backend still has comes out with the flush.
        CollectCase{"NothingHeldNothingCollected", {.keeps_output = true}, {"encode", "flush"}, true, 0},
        CollectCase{
            "AFrameOutIsNotFollowedByACollect", {.reports_held_input = true}, {"encode", "flush"}, true, 0},
        CollectCase{"ACollectErrorIsLogged",
                    {.keeps_output = true, .reports_held_input = true, .fail_collect = true},
                    {"encode", "collect", "flush"},
                    false,
                    1}),
    [](const auto& test) { return std::string(test.param.name); });

// Chunks queued, and channels maybe closed, before the loop starts; the loop then runs a few passes.
struct AudioCase {
  const char* name;
  AudioOptions options;
  std::vector<Samples> system_chunks;
  bool system_closed;
  std::vector<Samples> microphone_chunks;
  bool microphone_closed;
  bool sink;
  std::vector<Samples> blocks;  // what reaches the sink, in order
  std::size_t system_disconnect_logs;
};

void PrintTo(const AudioCase& c, std::ostream* out) {
  *out << c.name;
}

const Samples kSystem{1000, -1000};
const Samples kSystemLater{7, -7};
const Samples kMicrophone{200, 300};
const Samples kMicrophoneLater{-5, 5};

class AudioService : public ::testing::TestWithParam<AudioCase> {};

TEST_P(AudioService, MovesChunksThroughTheMixerToTheSink) {
  const auto& c = GetParam();
  LogCapture log;
  EncodeLoopRun run({.audio = c.options, .audio_sink = c.sink});
  for (const Samples& samples : c.system_chunks)
    ASSERT_FALSE(run.system_audio().send(make_chunk(samples, 0)));
  for (const Samples& samples : c.microphone_chunks)
    ASSERT_FALSE(run.microphone().send(make_chunk(samples, 0)));
  if (c.system_closed) run.close_system_audio();
  if (c.microphone_closed) run.close_microphone();
  run.start();
  // Every pass that takes a frame services the audio once before the next pass: four passes at least.
  run.feed(0, 3);
  ASSERT_TRUE(run.stop().has_value());

  std::vector<Samples> blocks;
  for (const SinkBlock& block : run.delivered_audio()) {
    blocks.push_back(block.samples);
    EXPECT_EQ(block.format, (AudioFormat{.sample_rate = 48000, .channels = 2, .bits_per_sample = 16}));
  }
  EXPECT_EQ(blocks, c.blocks);
  EXPECT_EQ(log.count("System audio channel disconnected: Disconnected"), c.system_disconnect_logs)
      << log.text();
  EXPECT_EQ(log.count("audio channel disconnected"), c.system_disconnect_logs) << "nothing else is logged";
}

const AudioOptions kSystemOnly{.system_audio_enabled = true};
const AudioOptions kBoth{.system_audio_enabled = true, .microphone_enabled = true};

INSTANTIATE_TEST_SUITE_P(
    Sources, AudioService,
    ::testing::Values(
        // An empty chunk makes an empty block, which the sink never sees.
        AudioCase{"SystemOnlyPassesThrough",
                  kSystemOnly,
                  {kSystem, {}, kSystemLater},
                  false,
                  {},
                  false,
                  true,
                  {kSystem, kSystemLater},
                  0},
        AudioCase{"BothMixedWithTheirGains",
                  {.system_audio_enabled = true,
                   .microphone_enabled = true,
                   .system_gain = 2.0f,
                   .microphone_gain = 0.5f},
                  {kSystem},
                  false,
                  {kMicrophone},
                  false,
                  true,
                  {{2100, -1850}},
                  0},
        // Without the system sound the microphone would wait for it forever.
        AudioCase{"LostSystemChannelLoggedOnceAndMixingCleared",
                  kBoth,
                  {},
                  true,
                  {kMicrophone, kMicrophoneLater},
                  false,
                  true,
                  {kMicrophone, kMicrophoneLater},
                  1},
        AudioCase{"LostMicrophoneClearsMixingWithoutALog",
                  kBoth,
                  {kSystem, kSystemLater},
                  false,
                  {},
                  true,
                  true,
                  {kSystem, kSystemLater},
                  0},
        // Reading the closed system channel would log, reading the microphone would reach the sink.
        AudioCase{"DisabledSourcesAreNeverRead", AudioOptions{}, {}, true, {kMicrophone}, false, true, {}, 0},
        // The log shows both chunks were taken before the channel's end was seen.
        AudioCase{"WithoutASinkBlocksAreDropped",
                  kSystemOnly,
                  {kSystem, kSystemLater},
                  true,
                  {},
                  false,
                  false,
                  {},
                  1}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorv::capture

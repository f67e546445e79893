#include "windows/processing/audio/audio_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "pcm_samples.h"

namespace quorv::capture {
namespace {

using testing::make_chunk;
using testing::Samples;
using testing::samples_of;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Gains whose products with the samples below are exact in float, so each expected value is plain
// arithmetic followed by truncation toward zero.
constexpr float kOneAndAn128th = 1.0f + 1.0f / 128;
constexpr float kOneLessAn128th = 1.0f - 1.0f / 128;
constexpr float kOneAnd2048th = 1.0f + 1.0f / 2048;  // within 0.001 of 1

// `count` stereo frames, every one the same.
Samples frames(std::size_t count, std::int16_t left, std::int16_t right) {
  Samples samples;
  for (std::size_t i = 0; i < count; ++i) {
    samples.push_back(left);
    samples.push_back(right);
  }
  return samples;
}

std::vector<AudioChunk> drain(AudioMixer& mixer) {
  std::vector<AudioChunk> blocks;
  while (auto block = mixer.next_block()) blocks.push_back(std::move(*block));
  return blocks;
}

// The mixer must hand out exactly one block, with these samples and this timestamp.
void expect_single_block(AudioMixer& mixer, const Samples& samples, std::int64_t timestamp) {
  const auto blocks = drain(mixer);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(samples_of(blocks[0]), samples);
  EXPECT_EQ(blocks[0].timestamp, timestamp);
}

struct GainCase {
  const char* name;
  std::optional<float> requested;
  float gain;
};

void PrintTo(const GainCase& c, std::ostream* out) {
  *out << c.name;
}

class GainOption : public ::testing::TestWithParam<GainCase> {};

TEST_P(GainOption, IsOneWhenAbsentAndHeldBetweenZeroAndTwo) {
  EXPECT_EQ(audio_gain(GetParam().requested), GetParam().gain);
}

INSTANTIATE_TEST_SUITE_P(Values, GainOption,
                         ::testing::Values(GainCase{"Absent", std::nullopt, 1.0f},
                                           GainCase{"Half", 0.5f, 0.5f}, GainCase{"Zero", 0.0f, 0.0f},
                                           GainCase{"Two", 2.0f, 2.0f}, GainCase{"Negative", -0.25f, 0.0f},
                                           GainCase{"AboveTwo", 3.0f, 2.0f},
                                           GainCase{"PlusInfinity", kInfinity, 2.0f},
                                           GainCase{"MinusInfinity", -kInfinity, 0.0f},
                                           GainCase{"NotANumber", kNan, 1.0f}),
                         [](const auto& test) { return std::string(test.param.name); });

struct PassThroughCase {
  const char* name;
  std::optional<float> gain;
  Samples in;
  Samples out;
};

void PrintTo(const PassThroughCase& c, std::ostream* out) {
  *out << c.name;
}

class PassThrough : public ::testing::TestWithParam<std::tuple<AudioSource, PassThroughCase>> {};

// The other source's gain is 0, so a block scaled by the wrong gain comes out silent.
TEST_P(PassThrough, ScalesBySourcesOwnGainAndSaturates) {
  const auto& [source, c] = GetParam();
  const bool system = source == AudioSource::System;
  AudioMixer mixer(system ? c.gain : 0.0f, system ? 0.0f : c.gain, false);
  mixer.append(source, make_chunk(c.in, 4711));
  expect_single_block(mixer, c.out, 4711);
}

INSTANTIATE_TEST_SUITE_P(
    Values, PassThrough,
    ::testing::Combine(
        ::testing::Values(AudioSource::System, AudioSource::Microphone),
        ::testing::Values(
            PassThroughCase{"AbsentGainLeavesSamples",
                            std::nullopt,
                            {1000, -1000, 32767, -32768},
                            {1000, -1000, 32767, -32768}},
            PassThroughCase{"TwoSaturates", 2.0f, {20000, 100, -20000, -32768}, {32767, 200, -32768, -32768}},
            PassThroughCase{"HalfTruncatesTowardZero", 0.5f, {-3, 3, 32767, -32768}, {-1, 1, 16383, -16384}},
            PassThroughCase{"ZeroSilences", 0.0f, {1000, -32768}, {0, 0}},
            PassThroughCase{"AboveTwoActsAsTwo", 3.0f, {1000, 20000}, {2000, 32767}},
            PassThroughCase{"NegativeActsAsZero", -1.0f, {1000, -1000}, {0, 0}},
            PassThroughCase{
                "WithinAThousandthOfOneIsSkipped", kOneAnd2048th, {10000, -10000}, {10000, -10000}},
            PassThroughCase{"JustAboveOne", kOneAndAn128th, {10000, -10000}, {10078, -10078}},
            PassThroughCase{"JustBelowOne", kOneLessAn128th, {10000, -10000}, {9921, -9921}},
            PassThroughCase{"EmptyChunk", 2.0f, {}, {}})),
    [](const auto& test) {
      return std::string(std::get<0>(test.param) == AudioSource::System ? "System" : "Microphone") + "_" +
             std::get<1>(test.param).name;
    });

// The byte order on the wire, spelt out rather than through the helpers above.
TEST(PassThrough, SamplesAreLittleEndian) {
  AudioMixer mixer(2.0f, std::nullopt, false);
  mixer.append(AudioSource::System, AudioChunk{.data = {0x34, 0x12, 0xFE, 0xFF}, .timestamp = 0});
  const auto block = mixer.next_block();
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->data, (std::vector<std::uint8_t>{0x68, 0x24, 0xFC, 0xFF}));
}

struct MixCase {
  const char* name;
  std::optional<float> system_gain;
  std::optional<float> microphone_gain;
  Samples system;
  Samples microphone;
  Samples mixed;
};

void PrintTo(const MixCase& c, std::ostream* out) {
  *out << c.name;
}

class Mixing : public ::testing::TestWithParam<MixCase> {};

TEST_P(Mixing, AddsWeightedSamplesOverTheSystemChunk) {
  const auto& c = GetParam();
  AudioMixer mixer(c.system_gain, c.microphone_gain, true);
  mixer.append(AudioSource::System, make_chunk(c.system, 1000));
  mixer.append(AudioSource::Microphone, make_chunk(c.microphone, 2000));
  expect_single_block(mixer, c.mixed, 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Values, Mixing,
    ::testing::Values(
        MixCase{"UnityGainsAdd", std::nullopt, std::nullopt, {100, -200, 0}, {50, 50, -7}, {150, -150, -7}},
        MixCase{"SaturatesAtBothLimits",
                std::nullopt,
                std::nullopt,
                {30000, -30000},
                {5000, -5000},
                {32767, -32768}},
        MixCase{
            "FullScaleStaysInRange", std::nullopt, std::nullopt, {32767, -32768}, {1, -1}, {32767, -32768}},
        MixCase{"EachSourceHasItsGain", 0.5f, 2.0f, {1000, 2000}, {100, -1000}, {700, -1000}},
        MixCase{"SumTruncatesTowardZero", 0.5f, 0.5f, {-3, 3}, {0, 0}, {-1, 1}},
        MixCase{"GainsAreClamped", 5.0f, -1.0f, {1000, 20000}, {1000, 1000}, {2000, 32767}},
        // The thousandth's leeway is for a chunk passed through alone; a mix always weighs both.
        MixCase{"NearUnityGainStillWeighs", kOneAnd2048th, std::nullopt, {10000}, {0}, {10004}},
        MixCase{"ShorterMicrophoneLeavesSystemAlone",
                2.0f,
                std::nullopt,
                {10, 20, 30, 40},
                {1, 2},
                {21, 42, 60, 80}},
        MixCase{"LongerMicrophoneIsCut", std::nullopt, std::nullopt, {10, 20}, {1, 2, 3, 4}, {11, 22}},
        MixCase{"EmptyMicrophone", std::nullopt, 2.0f, {10, 20}, {}, {10, 20}},
        MixCase{"EmptySystem", std::nullopt, std::nullopt, {}, {1, 2}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Mixing, TenMillisecondsOfSystemWithAShorterMicrophonePacket) {
  AudioMixer mixer(std::nullopt, std::nullopt, true);
  mixer.append(AudioSource::System, make_chunk(frames(480, 1000, -1000), 0));
  mixer.append(AudioSource::Microphone, make_chunk(frames(441, 10, -10), 0));
  const auto block = mixer.next_block();
  ASSERT_TRUE(block.has_value());
  ASSERT_EQ(block->data.size(), 480 * kAudioBytesPerFrame);
  Samples expected = frames(441, 1010, -1010);
  const Samples system_only = frames(39, 1000, -1000);
  expected.insert(expected.end(), system_only.begin(), system_only.end());
  EXPECT_EQ(samples_of(*block), expected);
}

// Queue order, told through chunks of one sample each whose value is their timestamp: a passed-through
// block keeps its value, a mixed block carries the system chunk's timestamp and the sum of both values.
struct Block {
  std::int64_t timestamp;
  std::int16_t sample;
  bool operator==(const Block&) const = default;
};

void PrintTo(const Block& block, std::ostream* out) {
  *out << "{" << block.timestamp << ", " << block.sample << "}";
}

enum class Action { AppendSystem, AppendMicrophone, ClearMixing, TakeOne, Drain };

struct Step {
  Action action;
  std::int64_t timestamp = 0;  // of the appended chunk
  std::vector<Block> blocks;   // what a take or a drain gives
};

struct QueueCase {
  const char* name;
  bool mixing;
  std::vector<Step> steps;
};

void PrintTo(const QueueCase& c, std::ostream* out) {
  *out << c.name;
}

Step system(std::int64_t timestamp) {
  return {Action::AppendSystem, timestamp, {}};
}
Step microphone(std::int64_t timestamp) {
  return {Action::AppendMicrophone, timestamp, {}};
}
Step clear() {
  return {Action::ClearMixing, 0, {}};
}
Step take(std::vector<Block> blocks) {
  return {Action::TakeOne, 0, std::move(blocks)};
}
Step drained(std::vector<Block> blocks) {
  return {Action::Drain, 0, std::move(blocks)};
}

std::vector<Block> blocks_of(const std::vector<AudioChunk>& chunks) {
  std::vector<Block> blocks;
  for (const auto& chunk : chunks) {
    const Samples samples = samples_of(chunk);
    EXPECT_EQ(samples.size(), 1u) << "block at " << chunk.timestamp;
    blocks.push_back({chunk.timestamp, samples.empty() ? std::int16_t{0} : samples[0]});
  }
  return blocks;
}

class Queues : public ::testing::TestWithParam<QueueCase> {};

TEST_P(Queues, HandOutChunksInOrder) {
  const auto& c = GetParam();
  AudioMixer mixer(std::nullopt, std::nullopt, c.mixing);
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    const Samples value{static_cast<std::int16_t>(step.timestamp)};
    switch (step.action) {
      case Action::AppendSystem:
        mixer.append(AudioSource::System, make_chunk(value, step.timestamp));
        break;
      case Action::AppendMicrophone:
        mixer.append(AudioSource::Microphone, make_chunk(value, step.timestamp));
        break;
      case Action::ClearMixing:
        mixer.clear_mixing();
        EXPECT_FALSE(mixer.mixing());
        break;
      case Action::TakeOne: {
        std::vector<AudioChunk> taken;
        if (auto block = mixer.next_block()) taken.push_back(std::move(*block));
        EXPECT_EQ(blocks_of(taken), step.blocks);
        break;
      }
      case Action::Drain:
        EXPECT_EQ(blocks_of(drain(mixer)), step.blocks);
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, Queues,
    ::testing::Values(
        QueueCase{"NothingQueued", false, {drained({})}},
        QueueCase{"NothingQueuedWhileMixing", true, {drained({})}},
        QueueCase{"SystemAloneInOrder",
                  false,
                  {system(1), system(2), system(3), drained({{1, 1}, {2, 2}, {3, 3}})}},
        QueueCase{"MicrophoneAloneInOrder", false, {microphone(1), microphone(2), drained({{1, 1}, {2, 2}})}},
        QueueCase{
            "SystemBeforeMicrophone",
            false,
            {microphone(1), system(2), microphone(3), system(4), drained({{2, 2}, {4, 4}, {1, 1}, {3, 3}})}},
        QueueCase{"LaterSystemChunkOvertakesMicrophone",
                  false,
                  {microphone(1), microphone(2), take({{1, 1}}), system(3), drained({{3, 3}, {2, 2}})}},
        QueueCase{"MixingWaitsForMicrophone",
                  true,
                  {system(1), system(2), drained({}), microphone(10), drained({{1, 11}}), microphone(20),
                   drained({{2, 22}})}},
        QueueCase{"MixingWaitsForSystem", true, {microphone(10), drained({}), system(1), drained({{1, 11}})}},
        QueueCase{"MixingPairsOldestChunks",
                  true,
                  {system(1), microphone(10), system(2), microphone(20), microphone(30),
                   drained({{1, 11}, {2, 22}}), system(3), drained({{3, 33}})}},
        QueueCase{"ClearingMixingReleasesALoneSource",
                  true,
                  {system(1), system(2), drained({}), clear(), drained({{1, 1}, {2, 2}})}},
        QueueCase{"ClearingMixingPassesBothThroughSystemFirst",
                  true,
                  {system(1), microphone(10), system(2), clear(), drained({{1, 1}, {2, 2}, {10, 10}})}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorv::capture

#include "windows/processing/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace quorv::capture {
namespace {

// A gain this close to 1 counts as 1: a lone source's chunk then passes through untouched, without a pass
// over its samples.
constexpr float kUnityGainTolerance = 0.001f;

std::size_t sample_count(const std::vector<std::uint8_t>& data) {
  return data.size() / sizeof(std::int16_t);
}

std::int16_t read_sample(const std::vector<std::uint8_t>& data, std::size_t index) {
  const auto low = static_cast<std::uint16_t>(data[2 * index]);
  const auto high = static_cast<std::uint16_t>(data[2 * index + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

void write_sample(std::vector<std::uint8_t>& data, std::size_t index, std::int16_t sample) {
  const auto bits = static_cast<std::uint16_t>(sample);
  data[2 * index] = static_cast<std::uint8_t>(bits & 0xFF);
  data[2 * index + 1] = static_cast<std::uint8_t>(bits >> 8);
}

// Loud sums saturate instead of wrapping round into a crack of the opposite sign. With the gains held to
// 0..2 a level is always finite, so the conversion (which truncates toward zero) is always defined.
std::int16_t saturate(float level) {
  const float limited = std::clamp(level, static_cast<float>(std::numeric_limits<std::int16_t>::min()),
                                   static_cast<float>(std::numeric_limits<std::int16_t>::max()));
  return static_cast<std::int16_t>(limited);
}

void apply_gain(AudioChunk& chunk, float gain) {
  if (std::fabs(gain - 1.0f) < kUnityGainTolerance) return;
  const std::size_t samples = sample_count(chunk.data);
  for (std::size_t i = 0; i < samples; ++i) {
    write_sample(chunk.data, i, saturate(gain * static_cast<float>(read_sample(chunk.data, i))));
  }
}

AudioChunk take_front(std::deque<AudioChunk>& queue) {
  AudioChunk chunk = std::move(queue.front());
  queue.pop_front();
  return chunk;
}

}  // namespace

float audio_gain(std::optional<float> requested) {
  if (!requested || std::isnan(*requested)) return 1.0f;
  return std::clamp(*requested, kMinAudioGain, kMaxAudioGain);
}

AudioMixer::AudioMixer(std::optional<float> system_gain, std::optional<float> microphone_gain, bool mixing)
    : system_gain_(audio_gain(system_gain)), microphone_gain_(audio_gain(microphone_gain)), mixing_(mixing) {}

void AudioMixer::append(AudioSource source, AudioChunk chunk) {
  auto& queue = source == AudioSource::System ? system_queue_ : microphone_queue_;
  queue.push_back(std::move(chunk));
}

std::optional<AudioChunk> AudioMixer::next_block() {
  if (!mixing_) return next_passed_through();
  // A mixed block needs both sources; a lone source waits for the other one.
  if (system_queue_.empty() || microphone_queue_.empty()) return std::nullopt;
  return next_mixed();
}

std::optional<AudioChunk> AudioMixer::next_passed_through() {
  // The system sound is the session's main source: it keeps the microphone waiting while it has chunks.
  if (!system_queue_.empty()) {
    AudioChunk chunk = take_front(system_queue_);
    apply_gain(chunk, system_gain_);
    return chunk;
  }
  if (!microphone_queue_.empty()) {
    AudioChunk chunk = take_front(microphone_queue_);
    apply_gain(chunk, microphone_gain_);
    return chunk;
  }
  return std::nullopt;
}

// The system chunk sets the block's length and time: a shorter microphone chunk leaves the rest with the
// system sound alone, and the part of a longer one past the system chunk is dropped.
AudioChunk AudioMixer::next_mixed() {
  AudioChunk mixed = take_front(system_queue_);
  const AudioChunk microphone = take_front(microphone_queue_);
  const std::size_t samples = sample_count(mixed.data);
  const std::size_t microphone_samples = sample_count(microphone.data);
  for (std::size_t i = 0; i < samples; ++i) {
    const float system_level = system_gain_ * static_cast<float>(read_sample(mixed.data, i));
    const float microphone_level =
        i < microphone_samples ? microphone_gain_ * static_cast<float>(read_sample(microphone.data, i))
                               : 0.0f;
    write_sample(mixed.data, i, saturate(system_level + microphone_level));
  }
  return mixed;
}

}  // namespace quorv::capture

#pragma once

#include <cstdint>
#include <functional>

#include "windows/processing/audio/audio_chunk.h"

namespace quorv::capture {

// The layout of the PCM in a block handed to the audio sink.
struct AudioFormat {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  std::uint16_t bits_per_sample = 0;

  friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// Every block the mixer hands out keeps the stream every endpoint is asked for.
inline constexpr AudioFormat kMixedAudioFormat{
    .sample_rate = kAudioSampleRate, .channels = kAudioChannels, .bits_per_sample = kAudioBitsPerSample};

// Receives every non-empty mixer block with its format, on the encode thread.
using AudioSink = std::function<void(AudioChunk, const AudioFormat&)>;

}  // namespace quorv::capture
